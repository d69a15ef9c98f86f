// An Xvfb server of the tests' own, and the few Xlib requests the tests make of it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "picture.h"

// X window ids, kept free of Xlib's header, whose macros clash with the test framework's.
using WindowId = unsigned long;

struct WindowStateKeeper;

struct XSession {
  pid_t serverPid = -1;
  std::string displayName;                         // ":N", the display number Xvfb chose itself
  void* display = nullptr;                         // the tests' own connection (an Xlib Display)
  std::shared_ptr<WindowStateKeeper> stateKeeper;  // see keepWindowStates
};

// Starts Xvfb on a free display (1024 × 768 × 24, no TCP), its output going to `logPath`, and
// connects to it. The server dies with the test process. On failure says why in `error`.
bool startXSession(XSession& session, const std::string& logPath, std::string& error);

// Plays the one part of a window manager that Wine waits for: the WM_STATE property of every
// top-level window, Normal once it is mapped and Withdrawn once it is unmapped. Without it Wine
// waits two seconds for the Withdrawn state each time a window is hidden or destroyed. Runs on a
// thread of its own with its own connection until stopXSession.
void keepWindowStates(XSession& session);

// Disconnects and stops the server started by startXSession.
void stopXSession(XSession& session);

// The viewable top-level windows whose title is exactly `title`.
std::vector<WindowId> windowsTitled(const XSession& session, const std::string& title);

struct WindowPlace {
  int x = 0;  // on the screen
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the window lies on the screen; false when it no longer exists.
bool windowPlace(const XSession& session, WindowId window, WindowPlace& place);

// The window's pixels as they are on the screen now; false when the window is gone.
bool grabWindow(const XSession& session, WindowId window, Picture& picture);

// Asks the window to close the way a window manager does when the user clicks its close box: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
bool requestClose(const XSession& session, WindowId window);

// Runs xdotool with these arguments against the session's display; false unless it succeeds
// within a few seconds.
bool xdotool(const XSession& session, const std::vector<std::string>& arguments);
