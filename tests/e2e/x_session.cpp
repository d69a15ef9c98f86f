// Xvfb started and stopped, the game's window found and read, and closed as a window manager would.
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Runs a private Xvfb as a child process and talks to it over one Xlib connection. startXSession
// forks the server, learns its display number through a pipe and stores the connection in the
// XSession that the window functions then share, so they need a successful start first.
// keepWindowStates adds a thread with a second connection, and stopXSession ends that thread
// before it closes the first connection and stops the server. xdotool goes another way: it is a
// short-lived child that finds the server through DISPLAY.
Display* xDisplay(const XSession& session) {
  return static_cast<Display*>(session.display);
}

// The game's window may vanish between two requests (it is closed by the tests themselves); such
// errors must come back as failed requests, not end the test process as Xlib's default does.
int ignoreXError(Display*, XErrorEvent*) {
  // Xlib ignores this value; the failed request itself returns zero or null to its caller.
  return 0;
}

// Waits for a child for at most `seconds`; kills it when it does not end in time.
bool waitChild(pid_t pid, double seconds, int& status) {
  const double deadline = nowSeconds() + seconds;
  while (nowSeconds() < deadline) {
    // WNOHANG makes waitpid return 0 while the child still runs, so this polls about once a
    // millisecond and reaps the child as soon as it has ended.
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  // Blocking is fine after SIGKILL, and without this wait the child would stay behind as a zombie.
  waitpid(pid, &status, 0);
  return false;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, which XFetchName reads. A
// window with neither gives an empty title.
std::string windowTitle(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
  }
  // Xlib can return a buffer even when the property has another type, so it is freed after either
  // branch.
  if (data != nullptr) XFree(data);
  return title;
}

}  // namespace

bool startXSession(XSession& session, const std::string& logPath, std::string& error) {
  int ready[2];
  if (pipe(ready) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // This setting outlives the exec. Linux sends the signal when the thread that forked ends, so
    // the session should be started from a thread that lives as long as it does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    // Only the read end is closed: Xvfb inherits the write end across the exec and is told its
    // number through -displayfd.
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when the exec fails. _exit skips the exit handlers and buffered output that the
    // fork copied from the test process.
    _exit(127);
  }
  // While the parent held a write end, a server that died early would not show as end of file, and
  // the loop below would wait out its 15 seconds.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    error = "cannot fork";
    return false;
  }
  // Stored before the later steps can fail, so that stopXSession can end the server on those
  // paths.
  session.serverPid = pid;

  // Xvfb writes its display number once it accepts connections.
  std::string number;
  const double deadline = nowSeconds() + 15.0;
  // The newline marks the number as complete; without it "1" could be taken from a "12" that
  // arrives in two reads.
  while (number.find('\n') == std::string::npos && nowSeconds() < deadline) {
    pollfd fd{ready[0], POLLIN, 0};
    if (poll(&fd, 1, 50) > 0) {
      char buffer[32];
      const ssize_t n = read(ready[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    error = "Xvfb did not report a display number within 15 s (is it installed?)";
    stopXSession(session);
    return false;
  }
  char name[32];
  // atoi stops at the newline, so "99\n" gives ":99".
  std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
  session.displayName = name;
  // The handler holds for the whole process, so it covers the keeper thread's connection as well.
  XSetErrorHandler(ignoreXError);
  session.display = XOpenDisplay(session.displayName.c_str());
  if (session.display == nullptr) {
    error = "cannot connect to Xvfb on " + session.displayName;
    stopXSession(session);
    return false;
  }
  return true;
}

struct WindowStateKeeper {
  std::atomic<bool> stop{false};
  std::thread thread;
};

void keepWindowStates(XSession& session) {
  auto keeper = std::make_shared<WindowStateKeeper>();
  // The thread gets a plain pointer and a copy of the display name. The session owns the keeper,
  // and stopXSession joins the thread before it lets go of it.
  keeper->thread = std::thread([keeper = keeper.get(), name = session.displayName] {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // Selecting this on the root reports the mapping and unmapping of its direct children, the
    // top-level windows. Windows mapped earlier are not reported, so the keeper has to run before
    // the game opens its window.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    auto setState = [&](Window window, long state) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits.
      long value[2] = {state, None};  // 1: NormalState, 0: WithdrawnState
      XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(value), 2);
      XFlush(display);
    };
    while (!keeper->stop) {
      // Xlib may already have read events into its own queue, where poll on the socket cannot see
      // them, so the queue is emptied before each wait.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root) {
          setState(event.xmap.window, 1);
        } else if (event.type == UnmapNotify && event.xunmap.event == root) {
          setState(event.xunmap.window, 0);
        }
      }
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      // The timeout bounds how long a stop request goes unnoticed when no events arrive.
      poll(&ready, 1, 10);
    }
    XCloseDisplay(display);
  });
  session.stateKeeper = std::move(keeper);
}

void stopXSession(XSession& session) {
  if (session.stateKeeper) {
    // The thread has to close its connection while the server still runs: Xlib ends the whole
    // process by default when a connection breaks.
    session.stateKeeper->stop = true;
    session.stateKeeper->thread.join();
    session.stateKeeper.reset();
  }
  if (session.display != nullptr) XCloseDisplay(xDisplay(session));
  session.display = nullptr;
  if (session.serverPid > 0) {
    int status = 0;
    kill(session.serverPid, SIGTERM);
    // A server that ignores SIGTERM for five seconds is killed by waitChild.
    waitChild(session.serverPid, 5.0, status);
  }
  // With the other fields cleared too, a second call does nothing.
  session.serverPid = -1;
}

std::vector<WindowId> windowsTitled(const XSession& session, const std::string& title) {
  Display* display = xDisplay(session);
  std::vector<WindowId> found;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window can vanish after the tree was read; it is skipped and the search goes on.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    if (windowTitle(display, children[i]) == title) found.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool windowPlace(const XSession& session, WindowId window, WindowPlace& place) {
  Display* display = xDisplay(session);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  Window child = 0;
  int x = 0;
  int y = 0;
  // The attributes give a position relative to the parent window, so the window's own corner (0,
  // 0) is translated to the root instead.
  if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
      0) {
    return false;
  }
  place = {x, y, attributes.width, attributes.height};
  return true;
}

bool grabWindow(const XSession& session, WindowId window, Picture& picture) {
  Display* display = xDisplay(session);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const double before = nowSeconds();
  // The server refuses this for a window that is not viewable or lies partly off the screen, and
  // the result is then null.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  const double after = nowSeconds();
  if (image == nullptr) return false;
  picture.width = attributes.width;
  picture.height = attributes.height;
  // The picture was taken somewhere between the two clock reads; 10.00 and 10.02 give 10.01, at
  // most half the request's duration off.
  picture.seconds = (before + after) / 2;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  // In this common layout a pixel can be read straight from memory as one 32-bit value; other
  // layouts take the slower XGetPixel call for each pixel.
  const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                     image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                     image->byte_order == LSBFirst;
  for (int y = 0; y < picture.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<ptrdiff_t>(y) *
                                                                          image->bytes_per_line);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long value = plain ? row[x] : XGetPixel(image, x, y);
      // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xff8040 becomes
      // 255, 128, 64.
      picture.pixels[static_cast<size_t>(y) * picture.width + x] = {
          static_cast<uint8_t>((value >> 16) & 0xff), static_cast<uint8_t>((value >> 8) & 0xff),
          static_cast<uint8_t>(value & 0xff)};
    }
  }
  XDestroyImage(image);
  return true;
}

bool requestClose(const XSession& session, WindowId window) {
  Display* display = xDisplay(session);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  // True means that the request was sent, not that the window has closed.
  return sent != 0;
}

bool xdotool(const XSession& session, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Set after the fork, so the test process keeps its own DISPLAY.
    setenv("DISPLAY", session.displayName.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdotool"));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp("xdotool", argv.data());
    _exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  // The status is looked at only when the child ended in time. A missing xdotool shows up as exit
  // status 127 and so counts as failure.
  return waitChild(pid, 5.0, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
