# The Windows game, cross-built with MinGW-w64: its resources, the libraries it runs with, the
# data beside it in the build folder, and the two Windows downloads (`cpack` makes the zip and the
# NSIS installer). Included by the top-level CMakeLists.txt when the target is Windows.
#
#   QUENLY2_HOST_BUILD   the Linux build folder, whose generators made quenly2.wav and the icon
#   QUENLY2_WIN64_DEPS   the prefix scripts/win64-deps.sh built SDL2 and its companions into
set(QUENLY2_HOST_BUILD "" CACHE PATH
  "Linux build folder with quenly2.wav, icons/quenly2.ico and the window icon's source")
set(QUENLY2_WIN64_DEPS "" CACHE PATH "Prefix of the Windows builds of SDL2 and its companions")
set(window_icon_source ${QUENLY2_HOST_BUILD}/window_icon/window_icon_pixels.cpp)
foreach(path ${QUENLY2_HOST_BUILD}/quenly2.wav ${QUENLY2_HOST_BUILD}/icons/quenly2.ico
             ${window_icon_source} ${QUENLY2_WIN64_DEPS}/bin/SDL2.dll)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: build the Linux game first and pass "
      "-DQUENLY2_HOST_BUILD and -DQUENLY2_WIN64_DEPS (scripts/build-win64.sh does both)")
  endif()
endforeach()
set(windows_dir ${CMAKE_CURRENT_LIST_DIR})

# The window's icon, drawn and turned into a source file by the Linux build's generator.
add_library(quenly2_window_icon STATIC ${window_icon_source})
target_include_directories(quenly2_window_icon PUBLIC ${PROJECT_SOURCE_DIR}/src)

# A console program, as on Linux: its start-up failure lines go to the console it opens in. The
# C and C++ runtimes and the thread library are linked in, so the game needs no MinGW DLL.
enable_language(RC)
configure_file(${windows_dir}/quenly2.rc.in ${CMAKE_BINARY_DIR}/quenly2.rc @ONLY)
target_sources(quenly2 PRIVATE ${CMAKE_BINARY_DIR}/quenly2.rc)
target_link_options(quenly2 PRIVATE -static)

# The libraries the game loads, and the music, beside it in the build folder: it runs from there.
file(GLOB QUENLY2_WIN64_DLLS ${QUENLY2_WIN64_DEPS}/bin/*.dll)
set(beside "")
foreach(file ${QUENLY2_WIN64_DLLS} ${QUENLY2_HOST_BUILD}/quenly2.wav)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${file})
  list(APPEND beside ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(quenly2_beside ALL DEPENDS ${beside})
add_dependencies(quenly2 quenly2_fonts quenly2_beside)

# Everything goes into one folder, the game's working folder when it is started from the zip or
# from the Start-menu shortcut.
install(TARGETS quenly2 RUNTIME DESTINATION .)
install(FILES ${QUENLY2_WIN64_DLLS} ${QUENLY2_HOST_BUILD}/quenly2.wav
  ${PROJECT_SOURCE_DIR}/assets/fonts/MetalMania-Regular.ttf
  ${PROJECT_SOURCE_DIR}/assets/fonts/DelaGothicOne-Regular.ttf
  DESTINATION .)
# What itch.io's app starts from the zip. The installer shares the zip's files, so its folder gets
# the small file too, where nothing reads it.
install(FILES ${windows_dir}/README.txt ${windows_dir}/.itch.toml DESTINATION .)
file(GLOB font_licences ${PROJECT_SOURCE_DIR}/assets/fonts/*OFL*)
file(GLOB library_licences ${QUENLY2_WIN64_DEPS}/licenses/*)
install(FILES ${font_licences} ${library_licences} DESTINATION licenses)
# The thread library linked into the game asks for its notice to travel with it.
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenses
  RENAME mingw-w64.copyright)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME quenly2)
set(CPACK_PACKAGE_VENDOR "Quenly 2 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: dodge the falling blocks")
set(CPACK_PACKAGE_FILE_NAME quenly2-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quenly 2")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Quenly 2")
set(CPACK_NSIS_PACKAGE_NAME "Quenly 2")
set(CPACK_NSIS_DISPLAY_NAME "Quenly 2")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer for a 64-bit game: it runs wherever the game can, Wine without its 32-bit
# half included.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MUI_ICON ${QUENLY2_HOST_BUILD}/icons/quenly2.ico)
set(CPACK_NSIS_MUI_UNIICON ${QUENLY2_HOST_BUILD}/icons/quenly2.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME quenly2.exe)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The game reads its music and fonts from its working folder: the shortcut starts it in the
# install folder.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetOutPath \"$INSTDIR\"
  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Quenly 2.lnk\" \"$INSTDIR\\quenly2.exe\" \"\" \"$INSTDIR\\quenly2.exe\" 0")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Quenly 2.lnk\"")
include(CPack)

# The unit tests that ask nothing of Linux, built for Windows from Debian's GoogleTest sources;
# the Linux build's Windows tests run them under Wine, each in its own process.
set(QUENLY2_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(EXISTS ${QUENLY2_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUENLY2_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(quenly2_glow_reference STATIC ${PROJECT_SOURCE_DIR}/bench/reference_glow.cpp)
  target_include_directories(quenly2_glow_reference PUBLIC ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(quenly2_glow_reference PUBLIC quenly2_core)
  set(test_dir ${PROJECT_SOURCE_DIR}/tests)
  add_executable(quenly2_tests
    ${test_dir}/blocks_test.cpp ${test_dir}/extreme_frames_test.cpp
    ${test_dir}/frame_loop_test.cpp ${test_dir}/frame_timing_test.cpp
    ${test_dir}/game_cycle_test.cpp ${test_dir}/glow_identity_test.cpp
    ${test_dir}/glow_layer_test.cpp ${test_dir}/player_test.cpp ${test_dir}/spawner_test.cpp
    ${test_dir}/support/fake_input.cpp ${test_dir}/support/headless.cpp
    ${test_dir}/support/test_main.cpp)
  target_include_directories(quenly2_tests PRIVATE ${test_dir})
  target_compile_options(quenly2_tests PRIVATE ${QUENLY2_WARNINGS})
  target_link_libraries(quenly2_tests PRIVATE quenly2_core quenly2_window_icon quenly2_glow_reference
    gtest)
  target_link_options(quenly2_tests PRIVATE -static)
  # GoogleTest's header, about a third of each test file's compile time, read once.
  target_precompile_headers(quenly2_tests PRIVATE <gtest/gtest.h>)
  set_target_properties(quenly2_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(quenly2_tests quenly2_fonts quenly2_beside)
endif()
