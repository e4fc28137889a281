# The CMake package (find_package(cur_hash)), the pkg-config file and the
# Debian package. Both files find the prefix from where they are installed,
# so an installed tree can be moved.
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cur_hash)
install(EXPORT cur_hash_targets NAMESPACE cur_hash:: FILE cur_hashTargets.cmake
  DESTINATION ${config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cur_hashConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cur_hashConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cur_hashConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cur_hashConfig.cmake ${PROJECT_BINARY_DIR}/cur_hashConfigVersion.cmake
  DESTINATION ${config_dir})

set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${pc_dir} /prefix)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cur_hash.pc.in ${PROJECT_BINARY_DIR}/cur_hash.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cur_hash.pc DESTINATION ${pc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cur-hash)
set(CPACK_PACKAGE_VENDOR "cur_hash developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "incremental 32-bit ELF-style hash of counted bytes")
set(CPACK_PACKAGE_DESCRIPTION
  "cur_hash folds a counted run of bytes into a 32-bit hash value with the
System V ELF symbol-hash step, going on from a start value that the caller
passes in, so that a byte sequence can be hashed in one call or in pieces
with the same result. This package holds the shared and static libraries,
the header, CMake and pkg-config files, and the hash-more command.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "cur_hash developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The library needs nothing and hash-more has its C++ runtime linked in, so
# the one dependency is the C library, at the newest symbol version that
# hash-more uses; that is read from the built tool when the package is made.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake CONTENT "
execute_process(COMMAND \"${CMAKE_OBJDUMP}\" -T \"$<TARGET_FILE:hash-more>\" OUTPUT_VARIABLE symbols)
string(REGEX MATCHALL \"GLIBC_[0-9.]+\" versions \"\${symbols}\")
set(newest 2.0)
foreach(version IN LISTS versions)
  string(REPLACE GLIBC_ \"\" version \"\${version}\")
  if(version VERSION_GREATER newest)
    set(newest \"\${version}\")
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS \"libc6 (>= \${newest})\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# CPack labels a package with this machine's architecture; a cross build's
# is the target's, named from its triplet.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(WARNING "dpkg-architecture (from dpkg-dev) did not name the Debian architecture of "
      "${CMAKE_LIBRARY_ARCHITECTURE}: a package made here would be labelled with this machine's")
  endif()
endif()
include(CPack)
