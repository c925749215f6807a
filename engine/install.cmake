# The engine's shared library, its C headers and qlcs-engine.pc, installed
# beside the static library (cmake/install.cmake includes this after
# setting the pkg-config paths):
#   <libdir>/libqlcs_engine.so.1 (and .so.1.0.0, the .so link)
#   <includedir>/qlcs/engine.h, <includedir>/qlcs/iconv.h
#   <libdir>/pkgconfig/qlcs-engine.pc
install(TARGETS qlcs_engine_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/qlcs/engine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qlcs)
if(EXISTS ${CMAKE_SOURCE_DIR}/include/qlcs/iconv.h)
  install(FILES ${CMAKE_SOURCE_DIR}/include/qlcs/iconv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qlcs)
endif()
configure_file(${CMAKE_SOURCE_DIR}/engine/qlcs-engine.pc.in ${CMAKE_BINARY_DIR}/qlcs-engine.pc.in @ONLY)
install(CODE "
  set(QLCS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(qlcs_engine_pc \"\$ENV{DESTDIR}${QLCS_PC_DESTINATION}/qlcs-engine.pc\")
  message(STATUS \"Installing: \${qlcs_engine_pc}\")
  configure_file(\"${CMAKE_BINARY_DIR}/qlcs-engine.pc.in\" \"\${qlcs_engine_pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${qlcs_engine_pc}\")")
