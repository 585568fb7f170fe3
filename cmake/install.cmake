# Installation: header, library, tools, CMake package and pkg-config file.
#   cmake --install <build> [--prefix <dir>]
# installs
#   include/cxw/cxw.h, include/cxw/cxw.hpp (the header-only C++ interface)
#   lib/libcxw.a, or lib/libcxw.so.<soversion>... with -DBUILD_SHARED_LIBS=ON
#   bin/pxAlignment, bin/qwAlignment, bin/pxCond, bin/cxwcanon (when the tools
#   are built)
#   lib/cmake/cxw/{cxwConfig,cxwConfigVersion,cxwTargets*}.cmake
#   lib/pkgconfig/cxw.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Shared library versions.  Before 1.0 every minor release may change the
# ABI, so the soname carries major.minor (libcxw.so.0.5); from 1.0 on the
# major number alone.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(CXW_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(CXW_PACKAGE_COMPATIBILITY SameMinorVersion)
else()
  set(CXW_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(CXW_PACKAGE_COMPATIBILITY SameMajorVersion)
endif()
set_target_properties(cxw PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${CXW_SOVERSION})

set(CXW_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/cxw)

install(TARGETS cxw EXPORT cxwTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cxw/cxw.h ${PROJECT_SOURCE_DIR}/cxw/cxw.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cxw)

# The tools find a shared libcxw next to them, in ../lib.
foreach(tool pxAlignment qwAlignment pxCond cxwcanon)
  if(TARGET ${tool})
    file(RELATIVE_PATH CXW_BIN_TO_LIB
      ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
      ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
    if(BUILD_SHARED_LIBS)
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${CXW_BIN_TO_LIB}")
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# CMake package: find_package(cxw CONFIG) gives the target cxw::cxw.
install(EXPORT cxwTargets
  NAMESPACE cxw::
  FILE cxwTargets.cmake
  DESTINATION ${CXW_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/cxwConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cxwConfig.cmake
  INSTALL_DESTINATION ${CXW_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/cxwConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY ${CXW_PACKAGE_COMPATIBILITY})
install(FILES
  ${PROJECT_BINARY_DIR}/cxwConfig.cmake
  ${PROJECT_BINARY_DIR}/cxwConfigVersion.cmake
  DESTINATION ${CXW_INSTALL_CMAKEDIR})

# pkg-config.  The library is built without exceptions and RTTI and needs
# no C++ runtime, so C programs link it as they would a C library.
set(CXW_PC_CFLAGS "")
set(CXW_PC_LIBS "-lcxw")
set(CXW_PC_LIBS_PRIVATE "")
if(BUILD_SHARED_LIBS)
  set(CXW_PC_CFLAGS " -DCXW_SHARED")
endif()
# The prefix is found from the file's own place, so the installed tree may
# be moved (or installed with cmake --install --prefix).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(CXW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CXW_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH CXW_PC_UP /cxw/${CMAKE_INSTALL_LIBDIR}/pkgconfig /cxw)
  string(REGEX REPLACE "/$" "" CXW_PC_UP "${CXW_PC_UP}")
  set(CXW_PC_PREFIX "\${pcfiledir}/${CXW_PC_UP}")
  set(CXW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(CXW_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(CXW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cxw.pc.in ${PROJECT_BINARY_DIR}/cxw.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cxw.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
