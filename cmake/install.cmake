# The install tree, under any prefix and with the GNUInstallDirs directories:
#   <bindir>/qlconv                      the command-line host
#   <libdir>/qlcs/lib/libqlcs.so         the plug-in, in a tree of its own so
#   <libdir>/qlcs/filters/qlutil.so      that the loader's ../filters/ finds
#                                        the services from the plug-in's dir
#   <includedir>/qlcs/                   the public headers
#   <libdir>/libqlcs_engine.a            the conversion engine, linked by hosts
#   <libdir>/pkgconfig/qlcs.pc           pkg-config file
#   <libdir>/cmake/qlcs/                 find_package(qlcs)
#   <mandir>/man1/qlconv.1               (installed by tools/)
# qlconv and the CMake package files find their places relative to
# themselves, so the tree can be moved as a whole; qlcs.pc gives the prefix of
# the install itself (cmake --install --prefix included) as a plain path.
include(CMakePackageConfigHelpers)

set(QLCS_INSTALL_TREEDIR ${CMAKE_INSTALL_LIBDIR}/qlcs)
set(QLCS_INSTALL_PLUGINDIR ${QLCS_INSTALL_TREEDIR}/lib)
set(QLCS_INSTALL_FILTERSDIR ${QLCS_INSTALL_TREEDIR}/filters)
set(QLCS_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QLCS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qlcs)

# The plug-in is loaded with dlopen, never linked: no SONAME link chain, and
# not exported as a link target.
install(TARGETS qlcs LIBRARY DESTINATION ${QLCS_INSTALL_PLUGINDIR})
install(FILES
  ${CMAKE_SOURCE_DIR}/include/qlcs/charset.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/services.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/mbstring.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/japanese.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/qlcs.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/yose.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qlcs)
file(GLOB QLCS_EXTRA_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/include/qlcs/*.hpp)
if(QLCS_EXTRA_PUBLIC_HEADERS)
  install(FILES ${QLCS_EXTRA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qlcs)
endif()
if(TARGET qlutil)
  install(TARGETS qlutil LIBRARY DESTINATION ${QLCS_INSTALL_FILTERSDIR})
endif()
# The conversion engine, a static library that hosts link (qlcs::engine).
install(TARGETS qlcs_engine ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET qlconv)
  install(TARGETS qlconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # qlconv looks for the plug-in at this path relative to its own directory
  # first (installed), then at ../lib/ (the build tree).
  file(RELATIVE_PATH QLCONV_PLUGIN_DIR_FROM_BINDIR
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/qlcs/lib)
  target_compile_definitions(qlconv PRIVATE QLCONV_PLUGIN_DIR_FROM_BINDIR="${QLCONV_PLUGIN_DIR_FROM_BINDIR}")
endif()

# find_package(qlcs): QLCS_INCLUDE_DIR, QLCS_PLUGIN, QLCS_SERVICES and the
# interface target qlcs::qlcs (headers and the dynamic loader).
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qlcsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qlcsConfig.cmake
  INSTALL_DESTINATION ${QLCS_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR QLCS_INSTALL_PLUGINDIR QLCS_INSTALL_FILTERSDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qlcsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qlcsConfig.cmake ${CMAKE_BINARY_DIR}/qlcsConfigVersion.cmake
  DESTINATION ${QLCS_INSTALL_CMAKEDIR})

# qlcs.pc holds plain paths under the prefix of the install, which is known
# only when it runs (cmake --install --prefix, DESTDIR staging for a package):
# configured now with that one word left open, completed by the install.
function(qlcs_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
set(QLCS_PC_PREFIX "@QLCS_PC_PREFIX@")
qlcs_pc_path(QLCS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
qlcs_pc_path(QLCS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(QLCS_PC_LIBS "")
foreach(library ${CMAKE_DL_LIBS})
  string(APPEND QLCS_PC_LIBS " -l${library}")
endforeach()
string(STRIP "${QLCS_PC_LIBS}" QLCS_PC_LIBS)
configure_file(${CMAKE_SOURCE_DIR}/cmake/qlcs.pc.in ${CMAKE_BINARY_DIR}/qlcs.pc.in @ONLY)
# Written straight into the destination, so that installs of one build tree
# into different prefixes at once do not share a file.
if(IS_ABSOLUTE "${QLCS_INSTALL_PKGCONFIGDIR}")
  set(QLCS_PC_DESTINATION "${QLCS_INSTALL_PKGCONFIGDIR}")
else()
  set(QLCS_PC_DESTINATION "\${CMAKE_INSTALL_PREFIX}/${QLCS_INSTALL_PKGCONFIGDIR}")
endif()
install(CODE "
  set(QLCS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(qlcs_pc \"\$ENV{DESTDIR}${QLCS_PC_DESTINATION}/qlcs.pc\")
  message(STATUS \"Installing: \${qlcs_pc}\")
  configure_file(\"${CMAKE_BINARY_DIR}/qlcs.pc.in\" \"\${qlcs_pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${qlcs_pc}\")")
# The engine's shared library, C headers and qlcs-engine.pc.
include(${CMAKE_SOURCE_DIR}/engine/install.cmake)
