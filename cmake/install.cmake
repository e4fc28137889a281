# The CMake package (find_package(cur_hash)) and the pkg-config file. Both
# find the prefix from where they are installed, so an installed tree can
# be moved. The Debian packages are made from debian/ (scripts/package.sh).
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
