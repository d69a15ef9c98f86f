# The web game, built with Emscripten: the page and every file it loads gathered in site/ of the
# build folder (what a web host serves), and the web download (`cpack` makes the zip). Included by
# the top-level CMakeLists.txt when the target is Emscripten.
#
#   QUENLY2_HOST_BUILD   the Linux build folder, whose generators made the icon, and in web/ the
#                        compressed track quenly2.ogg and the cut fonts
#   QUENLY2_WEB_DEPS     the prefix scripts/web-deps.sh built SDL2 and its companions into
set(QUENLY2_HOST_BUILD "" CACHE PATH
  "Linux build folder with the web track and fonts, the icons and the window icon's source")
set(QUENLY2_WEB_DEPS "" CACHE PATH "Prefix of the WebAssembly builds of SDL2 and its companions")
set(QUENLY2_WEB_NOTHREADS_SITE "" CACHE PATH
  "site/ of the build without threads (QUENLY2_WEB_THREADS=OFF), whose game the page also serves")
set(window_icon_source ${QUENLY2_HOST_BUILD}/window_icon/window_icon_pixels.cpp)
set(page_icon ${QUENLY2_HOST_BUILD}/icons/web/quenly2.png)
set(host_web ${QUENLY2_HOST_BUILD}/web)
foreach(path ${host_web}/quenly2.ogg ${host_web}/QuenlyLabels-Regular.ttf
             ${host_web}/DelaGothicOne-Score.ttf ${page_icon} ${window_icon_source}
             ${QUENLY2_WEB_DEPS}/lib/libSDL2.a)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: build the Linux game first and pass "
      "-DQUENLY2_HOST_BUILD and -DQUENLY2_WEB_DEPS (scripts/build-web.sh does both)")
  endif()
endforeach()
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(site ${CMAKE_BINARY_DIR}/site)

# The window's icon, drawn and turned into a source file by the Linux build's generator. A page has
# no window icon for SDL to set; the page shows the same drawing itself.
add_library(quenly2_window_icon STATIC ${window_icon_source})
target_include_directories(quenly2_window_icon PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The game with threads is quenly2.js with quenly2.wasm and quenly2.worker.js (what the spawner
# thread runs in) beside it; the game without threads, for pages that cannot have them, is
# quenly2-nothreads.js with quenly2-nothreads.wasm, from a build of its own. The project's own
# index.html loads one of them, rather than a page Emscripten writes.
set_target_properties(quenly2 PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site})
# SDL's audio calls these from its JavaScript; without Emscripten's own SDL port nothing else asks
# for them. Handed over in a file: the build tools would escape their "$" on the command line.
file(WRITE ${CMAKE_BINARY_DIR}/library_functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(quenly2 PRIVATE
  # The game needs well under this; memory shared between threads cannot grow cheaply, and the
  # same fixed size keeps the two builds alike.
  -sINITIAL_MEMORY=64MB
  # What the page uses to put the data files into the virtual file system before main runs.
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library_functions.json
  # Every byte of code is downloaded before the first picture. The small allocator: the game
  # allocates little, and mostly at start-up. No eval, which nothing needs, and no stand-ins for
  # what every browser the page runs in has (TextDecoder, and what browsers older than these
  # lacked).
  -sMALLOC=emmalloc
  # SDL's renderer never asks WebGL for its errors: no bookkeeping of them in every GL call.
  -sGL_TRACK_ERRORS=0
  -sDYNAMIC_EXECUTION=0
  -sTEXTDECODER=2
  -sMIN_CHROME_VERSION=85
  -sMIN_FIREFOX_VERSION=79
  -sMIN_SAFARI_VERSION=150000
  -sMIN_EDGE_VERSION=0x7FFFFFFF)
# The page benchmark's own build (tests/web/measure-phone.mjs), never shipped: the game with one
# more function, which the benchmark's script calls to hold a scene on screen.
option(QUENLY2_WEB_SCENE "Web game with the page benchmark's scene hook (never shipped)" OFF)
if(QUENLY2_WEB_SCENE)
  target_sources(quenly2 PRIVATE ${PROJECT_SOURCE_DIR}/bench/web_scene.cpp)
  target_compile_options(quenly2 PRIVATE ${QUENLY2_WARNINGS})
  # The names of the code's functions, beside it, for the benchmark's profile.
  target_link_options(quenly2 PRIVATE --emit-symbol-map)
endif()
# The script Emscripten writes, shrunk further in place (see minify.cjs) with Debian's terser.
find_program(QUENLY2_NODE node NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUENLY2_NODE OR NOT EXISTS /usr/share/nodejs/terser)
  message(FATAL_ERROR "The web game's script is shrunk with Node.js and terser (Debian: nodejs, "
    "node-terser), which this machine lacks: run scripts/setup.sh web")
endif()
add_custom_command(TARGET quenly2 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
          ${QUENLY2_NODE} ${web_dir}/minify.cjs $<TARGET_FILE:quenly2>
  VERBATIM)
if(NOT QUENLY2_WEB_THREADS)
  # The game alone: the page and the download come from the build with threads, which takes
  # these two files in.
  set_target_properties(quenly2 PROPERTIES OUTPUT_NAME quenly2-nothreads)
  target_link_options(quenly2 PRIVATE -sENVIRONMENT=web)
  return()
endif()
target_link_options(quenly2 PRIVATE
  # The spawner is the one thread: its worker is made while the page loads, so that starting the
  # thread needs no return to the browser, which start-up does not make.
  -sPTHREAD_POOL_SIZE=1
  -sENVIRONMENT=web,worker)
if(NOT EXISTS ${QUENLY2_WEB_NOTHREADS_SITE}/quenly2-nothreads.wasm)
  message(FATAL_ERROR "${QUENLY2_WEB_NOTHREADS_SITE}/quenly2-nothreads.wasm is missing: build the "
    "game without threads first and pass -DQUENLY2_WEB_NOTHREADS_SITE (scripts/build-web.sh does)")
endif()

# The page's files beside the game: the game without threads, the icon, the music and the fonts,
# as plain files the page fetches by name. The music is the compressed track, which the game turns
# back into quenly2.wav before start-up; the fonts are cut to the characters the game draws with
# them, and the page puts each where the game opens the whole font (see tools/fonts).
set(site_files "")
set(nothreads_symbols "")
if(QUENLY2_WEB_SCENE)
  set(nothreads_symbols ${QUENLY2_WEB_NOTHREADS_SITE}/quenly2-nothreads.js.symbols)
endif()
foreach(file ${QUENLY2_WEB_NOTHREADS_SITE}/quenly2-nothreads.js
             ${QUENLY2_WEB_NOTHREADS_SITE}/quenly2-nothreads.wasm ${nothreads_symbols} ${page_icon}
             ${host_web}/quenly2.ogg ${host_web}/QuenlyLabels-Regular.ttf
             ${host_web}/DelaGothicOne-Score.ttf)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${site}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${site}/${name}
    DEPENDS ${file})
  list(APPEND site_files ${site}/${name})
endforeach()
# What a phone needs to put the game on its home screen: the web app manifest and the icons it
# names (the 192 pixel one is also the page's apple-touch-icon).
foreach(file ${web_dir}/quenly2.webmanifest ${QUENLY2_HOST_BUILD}/icons/web/quenly2-192.png
             ${QUENLY2_HOST_BUILD}/icons/web/quenly2-512.png)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${site}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${site}/${name}
    DEPENDS ${file})
  list(APPEND site_files ${site}/${name})
endforeach()
# The page: its sources in page/ (markup, style and one script a concern), assembled and minified
# into the one index.html that ships, with a fingerprint of each file it loads, so that a browser
# never pairs a file kept in its cache with a newer one of another after an update. Beside it the
# offline worker, quenly2-sw.js, which keeps the game's files for a visit without a connection:
# the fingerprinted ones, and those the page and its manifest name plainly. Written once every
# file is in place.
find_program(QUENLY2_ESBUILD esbuild)
if(NOT QUENLY2_ESBUILD)
  message(FATAL_ERROR "The web page is built with Node.js and esbuild: run scripts/setup.sh web")
endif()
set(fingerprinted quenly2.js quenly2.wasm quenly2.worker.js quenly2-nothreads.js
    quenly2-nothreads.wasm quenly2.png quenly2.ogg QuenlyLabels-Regular.ttf
    DelaGothicOne-Score.ttf)
string(JOIN , fingerprinted ${fingerprinted})
set(plain index.html quenly2.png quenly2.webmanifest quenly2-192.png quenly2-512.png)
string(JOIN , plain ${plain})
file(GLOB page_sources CONFIGURE_DEPENDS ${web_dir}/page/*)
add_custom_command(OUTPUT ${site}/index.html ${site}/quenly2-sw.js
  COMMAND ${QUENLY2_NODE} ${web_dir}/assemble.mjs --esbuild ${QUENLY2_ESBUILD} --site ${site}
          --files ${fingerprinted} --plain ${plain}
  DEPENDS ${page_sources} ${web_dir}/assemble.mjs ${web_dir}/service-worker.js ${site_files}
          quenly2 ${site}/quenly2.js
  VERBATIM)
add_custom_target(quenly2_site ALL DEPENDS ${site_files} ${site}/index.html ${site}/quenly2-sw.js)

# The download: the site's files at the top of the zip, ready for a static host, and the
# licences of the fonts (the cut of Metal Mania's under its own name as well), the libraries and
# Emscripten's runtime, which is linked into the game.
install(DIRECTORY ${site}/ DESTINATION .)
file(GLOB font_licences ${PROJECT_SOURCE_DIR}/assets/fonts/*OFL* ${host_web}/*OFL*)
file(GLOB library_licences ${QUENLY2_WEB_DEPS}/licenses/*)
install(FILES ${font_licences} ${library_licences} DESTINATION licenses)
install(FILES /usr/share/doc/emscripten/copyright DESTINATION licenses
  RENAME emscripten.copyright)

set(CPACK_GENERATOR ZIP)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME quenly2)
set(CPACK_PACKAGE_VENDOR "Quenly 2 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: dodge the falling blocks")
set(CPACK_PACKAGE_FILE_NAME quenly2-${PROJECT_VERSION}-web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
