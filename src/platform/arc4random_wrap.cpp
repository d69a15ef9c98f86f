// The Linux folder download's arc4random for the C++ runtime linked into the game, which names it
// while C libraries older than 2.36 lack it: the link sends the runtime's calls here (--wrap).
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// std::random_device may draw from arc4random. The game makes none, but the runtime's string code
// brings that code in, and with it a need for the C library of 2.36 that would keep the game from
// starting on older distributions. getrandom, which C libraries have had since 2.25, draws from
// the same kernel source as arc4random does; like arc4random this never fails, so a kernel without
// it ends the program.
extern "C" uint32_t __wrap_arc4random() {
  uint32_t value;
  for (;;) {
    const ssize_t got = getrandom(&value, sizeof value, 0);
    if (got == static_cast<ssize_t>(sizeof value)) return value;
    if (got < 0 && errno != EINTR) std::abort();
  }
}
