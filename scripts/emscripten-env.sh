# Sourced by scripts/web-deps.sh and scripts/build-web.sh: what Debian's Emscripten needs around it.
#
# Emscripten's JavaScript optimizer loads the acorn parser that Debian ships for its own Node.js in
# /usr/share/nodejs; a Node.js from elsewhere on PATH does not look there. Emscripten's cache
# (Debian's, prebuilt and frozen) is only read, so any user can build.
if [[ -d /usr/share/nodejs/acorn ]]; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi
if ! command -v emcmake >/dev/null; then
  echo "The web game needs Debian's emscripten package: run scripts/setup.sh package" >&2
  exit 1
fi
