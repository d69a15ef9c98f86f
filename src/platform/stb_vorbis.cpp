// The stb_vorbis decoder, as Debian's libstb-dev ships it, compiled once for
// src/platform/music_unpack.cpp (the file sets the same options before its header).
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
