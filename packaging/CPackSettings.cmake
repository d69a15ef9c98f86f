# How `cpack -G DEB` in the build folder makes the Debian package quenly2_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenly2)
set(CPACK_PACKAGE_VENDOR "Quenly 2 developers")
set(CPACK_PACKAGE_CONTACT "Quenly 2 developers <quenly2@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: dodge the falling blocks")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Steer a blue square with W, A, S and D while white blocks fall faster\n\
and faster. A block that touches the square ends the game; the score counts\n\
the frames survived. Fading rings glow around every square, and a looping\n\
music track plays during a game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A Debian revision, so the package carries changelog.Debian.gz as a non-native package does.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUENLY2_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quenly 2 developers <quenly2@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links (SDL2 and its companions) become Depends through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
