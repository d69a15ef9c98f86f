// Preloaded into the game under AddressSanitizer by the reliability tests: libraries are never
// unloaded, so a leak inside one is reported with that library's name instead of "<unknown
// module>".
extern "C" int dlclose(void*) {
  return 0;
}
