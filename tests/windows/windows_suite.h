// What the Windows suite's entry point prepared for its tests.
#pragma once

#include <string>

struct WindowsSuite {
  std::string scratch;   // the process's temporary folder, removed at its end
  std::string unpacked;  // the Windows zip, unpacked
  std::string prefix;    // the process's Wine prefix (WINEPREFIX is set to it)
};

// Filled in by main before the first test.
const WindowsSuite& windowsSuite();
