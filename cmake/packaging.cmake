# A Debian package of the install tree: `cpack -G DEB` in the build
# directory. It installs under /usr with the build's GNUInstallDirs
# directories, so a build configured with -DCMAKE_INSTALL_PREFIX=/usr gives
# the Debian layout (<libdir> = lib/<multiarch triplet>). The runtime
# dependencies (ICU, the C and C++ libraries) come from dpkg-shlibdeps when it
# is there, otherwise from the ICU version found at configure time.
set(CPACK_PACKAGE_NAME qlcs)
set(CPACK_PACKAGE_VENDOR "qlcs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "character-set plug-in library with its ICU conversion services and qlconv")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qlcs is a character-set plug-in that document-filtering hosts load at run\n"
  "time with dlopen. It opens character sets by name, walks, measures, copies\n"
  "and searches multibyte strings, and maps strings between character sets:\n"
  "EUC-JP and Shift-JIS itself, everything else through its conversion\n"
  "services on ICU.\n"
  "\n"
  "The package holds the plug-in and its services, the command-line converter\n"
  "qlconv with its manual page, the C and C++ headers for hosts, and the\n"
  "pkg-config and CMake package files.")
set(QLCS_PACKAGE_CONTACT "qlcs developers" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QLCS_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(QLCS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QLCS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(REGEX MATCH "^[0-9]+" QLCS_ICU_MAJOR "${QLCS_ICU_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libicu${QLCS_ICU_MAJOR}")
endif()

include(CPack)
