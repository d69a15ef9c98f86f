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
# Emscripten's tools are Python programs started once for every compile and every trial compile of
# a configuration: they run on Debian's own Python, which Debian's package is made for and which
# starts at once, rather than whatever python3 comes first on PATH (a version manager's shim
# costs a start-up of its own each time).
if [[ -x /usr/bin/python3 ]]; then
  export EMSDK_PYTHON=/usr/bin/python3
fi
# Emscripten's cache folder, asked of the real em-config once, for the stand-in in
# scripts/emscripten-bin/ that answers the CMake toolchain's many questions with it (see there).
# A script started by one that sourced this file inherits both.
if [[ -z ${QUENLY2_EM_CONFIG_CACHE:-} ]]; then
  QUENLY2_EM_CONFIG=$(command -v em-config)
  QUENLY2_EM_CONFIG_CACHE=$("$QUENLY2_EM_CONFIG" CACHE)
  export QUENLY2_EM_CONFIG QUENLY2_EM_CONFIG_CACHE
  PATH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/emscripten-bin:$PATH
fi
