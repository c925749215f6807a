# Install tree: lib/libqlcs.so, filters/qlutil.so, bin/qlconv, include/qlcs/,
# lib/pkgconfig/qlcs.pc and lib/cmake/qlcs/ (find_package(qlcs)).
include(CMakePackageConfigHelpers)

install(TARGETS qlcs EXPORT qlcsTargets
  LIBRARY DESTINATION lib
  INCLUDES DESTINATION include)
install(FILES
  ${CMAKE_SOURCE_DIR}/include/qlcs/charset.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/services.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/mbstring.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/japanese.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/qlcs.h
  ${CMAKE_SOURCE_DIR}/include/qlcs/yose.h
  DESTINATION include/qlcs)
file(GLOB QLCS_EXTRA_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/include/qlcs/*.hpp)
if(QLCS_EXTRA_PUBLIC_HEADERS)
  install(FILES ${QLCS_EXTRA_PUBLIC_HEADERS} DESTINATION include/qlcs)
endif()
if(TARGET qlutil)
  install(TARGETS qlutil LIBRARY DESTINATION filters)
endif()
if(TARGET qlconv)
  install(TARGETS qlconv RUNTIME DESTINATION bin)
endif()

install(EXPORT qlcsTargets NAMESPACE qlcs:: DESTINATION lib/cmake/qlcs)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qlcsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qlcsConfig.cmake INSTALL_DESTINATION lib/cmake/qlcs)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qlcsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qlcsConfig.cmake ${CMAKE_BINARY_DIR}/qlcsConfigVersion.cmake
  DESTINATION lib/cmake/qlcs)
configure_file(${CMAKE_SOURCE_DIR}/cmake/qlcs.pc.in ${CMAKE_BINARY_DIR}/qlcs.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qlcs.pc DESTINATION lib/pkgconfig)
