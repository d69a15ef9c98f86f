// Generates the game's looping soundtrack and writes it as a WAV file: quenly2_musicgen OUTPUT.wav
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "loop_buffer.h"
#include "score.h"
#include "wav_file.h"

namespace {

int fail(const std::string& what, const std::string& partial) {
  std::fprintf(stderr, "quenly2_musicgen: %s: %s\n", what.c_str(), std::strerror(errno));
  std::remove(partial.c_str());
  return 1;
}

}  // namespace

// Run by the build to place the track beside the game. Opens the output before composing, so a
// bad path fails at once; writes beside the target and renames, so that neither the game nor an
// interrupted build ever sees half a file.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argc > 0 ? argv[0] : "quenly2_musicgen");
    return 2;
  }
  const std::string target = argv[1];
  const std::string partial = target + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return fail("cannot write " + target, partial);
  const bool written = writeWav(file, composeTrack(), kSampleRate, 2);
  if (std::fclose(file) != 0 || !written) return fail("cannot write " + target, partial);
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    return fail("cannot rename " + partial + " to " + target, partial);
  }
  return 0;
}
