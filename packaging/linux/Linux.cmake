# The Linux folder download: the game with SDL2, its companions and the C++ runtime linked in, so
# that it needs nothing of a distribution but its C library; its files beside it, and the
# tar.gz (`cpack` makes it) that unpacks into one folder. Included by the top-level
# CMakeLists.txt when QUENLY2_LINUX_FOLDER is on.
#
#   QUENLY2_HOST_BUILD   the Linux build folder, whose generators made quenly2.wav, the icons and
#                        the window icon's source
#   QUENLY2_LINUX_DEPS   the prefix scripts/linux-deps.sh built the static SDL2 and its companions
#                        into
set(QUENLY2_HOST_BUILD "" CACHE PATH
  "Linux build folder with quenly2.wav, the icons and the window icon's source")
set(QUENLY2_LINUX_DEPS "" CACHE PATH "Prefix of the static builds of SDL2 and its companions")
set(window_icon_source ${QUENLY2_HOST_BUILD}/window_icon/window_icon_pixels.cpp)
set(icon_sizes 16 32 48 64 128 256)
set(host_icons "")
foreach(size ${icon_sizes})
  list(APPEND host_icons ${QUENLY2_HOST_BUILD}/icons/hicolor/${size}x${size}/apps/quenly2.png)
endforeach()
foreach(path ${QUENLY2_HOST_BUILD}/quenly2.wav ${host_icons} ${window_icon_source}
             ${QUENLY2_LINUX_DEPS}/lib/libSDL2.a)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: build the Linux game first and pass "
      "-DQUENLY2_HOST_BUILD and -DQUENLY2_LINUX_DEPS (scripts/build-linux.sh does both)")
  endif()
endforeach()
# The game would run all the same with the machine's own shared SDL, but then only where that is
# installed: the prefix's static libraries must be the ones found.
if(NOT TARGET SDL2::SDL2-static OR NOT TARGET SDL2_ttf::SDL2_ttf-static
   OR NOT TARGET SDL2_mixer::SDL2_mixer-static OR NOT TARGET SDL2_image::SDL2_image-static)
  message(FATAL_ERROR "The static SDL2 libraries were not found: configure with "
    "-DCMAKE_PREFIX_PATH=${QUENLY2_LINUX_DEPS} (scripts/build-linux.sh does)")
endif()
set(linux_dir ${CMAKE_CURRENT_LIST_DIR})

# The window's icon, drawn and turned into a source file by the Linux build's generator.
add_library(quenly2_window_icon STATIC ${window_icon_source})
target_include_directories(quenly2_window_icon PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The C++ runtime and GCC's support library go into the game: a distribution older than the one it
# is built on has older ones, which lack what the game's compiler asked for. The C library stays
# shared, as it must for SDL to load the display and sound libraries of the player's machine.
target_link_options(quenly2 PRIVATE -static-libstdc++ -static-libgcc)
# The runtime names arc4random, which only C libraries from 2.36 on have: its calls go to the
# game's own (see the source file), so that the game starts on the C library of 2.35 as well.
target_sources(quenly2 PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/arc4random_wrap.cpp)
target_link_options(quenly2 PRIVATE LINKER:--wrap=arc4random)

# The music beside the game in the build folder, which it runs from too.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quenly2.wav
  COMMAND ${CMAKE_COMMAND} -E copy ${QUENLY2_HOST_BUILD}/quenly2.wav ${CMAKE_BINARY_DIR}/quenly2.wav
  DEPENDS ${QUENLY2_HOST_BUILD}/quenly2.wav)
add_custom_target(quenly2_beside ALL DEPENDS ${CMAKE_BINARY_DIR}/quenly2.wav)
add_dependencies(quenly2 quenly2_fonts quenly2_beside)

# The folder: the game and its files, which it finds beside itself wherever it is started from;
# its icon at every size in the layout of an icon theme, which install-desktop-entry.sh copies
# into the player's own; the licences; and what itch.io's app starts. Everything lies in one
# folder named without the system, quenly2-VERSION, while the archive's name has it: CPack would
# give the folder the archive's name, so every destination starts with the folder instead.
set(folder quenly2-${PROJECT_VERSION})
install(TARGETS quenly2 RUNTIME DESTINATION ${folder})
install(FILES ${QUENLY2_HOST_BUILD}/quenly2.wav
  ${PROJECT_SOURCE_DIR}/assets/fonts/MetalMania-Regular.ttf
  ${PROJECT_SOURCE_DIR}/assets/fonts/DelaGothicOne-Regular.ttf
  ${linux_dir}/README.txt ${linux_dir}/.itch.toml
  DESTINATION ${folder})
install(PROGRAMS ${linux_dir}/install-desktop-entry.sh DESTINATION ${folder})
foreach(size ${icon_sizes})
  install(FILES ${QUENLY2_HOST_BUILD}/icons/hicolor/${size}x${size}/apps/quenly2.png
    DESTINATION ${folder}/icons/hicolor/${size}x${size}/apps)
endforeach()
file(GLOB font_licences ${PROJECT_SOURCE_DIR}/assets/fonts/*OFL*)
file(GLOB library_licences ${QUENLY2_LINUX_DEPS}/licenses/*)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${font_licences} ${library_licences}
  DESTINATION ${folder}/licenses)

# quenly2-VERSION-linux-x86_64.tar.gz.
set(CPACK_GENERATOR TGZ)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME quenly2)
set(CPACK_PACKAGE_VENDOR "Quenly 2 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: dodge the falling blocks")
set(CPACK_PACKAGE_FILE_NAME quenly2-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
