// Packs the icon's PNG drawings into one Windows .ico file, for the Windows game's resources.
//
//   quenly2_ico_pack OUT.ico SIZE:FILE.png...
//
// Windows reads PNG-compressed images inside an .ico (since Vista), so each drawing goes in as it
// is: a directory of entries, then the PNG files one after another.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void putLittle(std::vector<unsigned char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.ico SIZE:FILE.png...\n", argv[0]);
    return 2;
  }
  struct Image {
    int size;
    std::vector<unsigned char> png;
  };
  std::vector<Image> images;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto colon = argument.find(':');
    const int size = colon == std::string::npos ? 0 : std::atoi(argument.substr(0, colon).c_str());
    if (size < 1 || size > 256) {
      std::fprintf(stderr, "ico_pack: '%s' is not SIZE:FILE with SIZE 1..256\n", argv[i]);
      return 2;
    }
    std::ifstream file(argument.substr(colon + 1), std::ios::binary);
    std::vector<unsigned char> png{std::istreambuf_iterator<char>(file), {}};
    if (!file.good() && !file.eof()) png.clear();
    if (png.size() < 8) {
      std::fprintf(stderr, "ico_pack: cannot read %s\n", argument.c_str() + colon + 1);
      return 1;
    }
    images.push_back({size, std::move(png)});
  }

  std::vector<unsigned char> out;
  putLittle(out, 0, 2);  // reserved
  putLittle(out, 1, 2);  // an icon, not a cursor
  putLittle(out, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const Image& image : images) {
    out.push_back(static_cast<unsigned char>(image.size % 256));  // 256 is written as 0
    out.push_back(static_cast<unsigned char>(image.size % 256));
    out.push_back(0);  // no palette
    out.push_back(0);
    putLittle(out, 1, 2);   // colour planes
    putLittle(out, 32, 2);  // bits per pixel
    putLittle(out, static_cast<uint32_t>(image.png.size()), 4);
    putLittle(out, offset, 4);
    offset += static_cast<uint32_t>(image.png.size());
  }
  for (const Image& image : images) out.insert(out.end(), image.png.begin(), image.png.end());

  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "ico_pack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
