// Gives a headless wlroots compositor's seat a pointer for as long as this program runs.
//
// A headless compositor has no input devices, so its seat offers clients no pointer and the
// compositor's own cursor commands (`swaymsg seat seat0 cursor ...`) reach nobody. This program
// adds a virtual pointer device through the wlr-virtual-pointer protocol and then only waits: the
// test moves and clicks with the compositor's commands, which now reach the window under the
// cursor. It prints "ready" once the device exists and ends on SIGTERM or when the compositor goes.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The two interfaces of the wlr-virtual-pointer protocol (version 1) as wayland-scanner would
// describe them: only the creation of a device is used, but every request is listed so that the
// opcodes are the protocol's.
const wl_interface* noTypes[5] = {};

const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface pointerInterface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr,
};

const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr,
};

struct Globals {
  wl_proxy* manager = nullptr;
  wl_seat* seat = nullptr;
};

void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, managerInterface.name) == 0) {
    globals->manager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void withdraw(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announce, withdraw};

}  // namespace

// Run by the Wayland test in the background, with WAYLAND_DISPLAY and XDG_RUNTIME_DIR of the
// compositor. Exits 1 when there is no compositor or it lacks the protocol.
int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_pointer: no Wayland compositor to connect to\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.manager == nullptr) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no %s\n", managerInterface.name);
    return 1;
  }
  wl_proxy* pointer =
      wl_proxy_marshal_constructor(globals.manager, 0, &pointerInterface, globals.seat, nullptr);
  if (pointer == nullptr || wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "virtual_pointer: the compositor refused the device\n");
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
