# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX threads, so that
# std::thread and std::mutex work). Used for the game and for the libraries it is built against.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENLY2_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENLY2_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENLY2_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENLY2_MINGW_TRIPLET}-windres)

# Headers and libraries come from MinGW's own root and the prefixes given on the command line
# (CMAKE_PREFIX_PATH); programs, such as generators run during the build, from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENLY2_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
