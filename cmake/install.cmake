# SPDX-License-Identifier: MIT
# The CMake package (find_package(cur_hash)), the pkg-config file and the
# install rules, in three components:
#   Runtime      the shared library and its SONAME link
#   Development  the header, the .so link, the static library, the CMake
#                package, the pkg-config file and __hash_more(3)
#   Tool         hash-more and hash-more(1)
# The installed CMake package finds the prefix from where it is, so an
# installed tree can be moved; the pkg-config file names its prefix. The
# Debian packages are made from debian/ (scripts/package.sh).
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cur_hash)
set(exported cur_hash_static)
if(TARGET cur_hash)
  list(APPEND exported cur_hash)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cur_hashConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cur_hashConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cur_hashConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
# The build tree is a package too: find_package(cur_hash) with cur_hash_DIR
# set to it takes the libraries from where they were built.
export(TARGETS ${exported} NAMESPACE cur_hash:: FILE ${PROJECT_BINARY_DIR}/cur_hashTargets.cmake)

# The pkg-config file names the prefix it is installed for (that of
# `cmake --install --prefix`, known only then), not one found from where it
# lies: pkg-config implementations differ in how they put a sysroot before a
# path computed from ${pcfiledir}, and all of them put it once before this.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(pc_prefix "@CMAKE_INSTALL_PREFIX@")
foreach(kind libdir includedir)
  string(TOUPPER ${kind} upper)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${upper}}")
    set(pc_${kind} "${CMAKE_INSTALL_${upper}}")
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${upper}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cur_hash.pc.in ${PROJECT_BINARY_DIR}/cur_hash.pc.in @ONLY)

if(NOT CUR_HASH_INSTALL)
  # A parent that asked for shared libraries installs programs that need
  # this one, so it is installed with them (the Runtime component alone).
  if(TARGET cur_hash AND NOT cur_hash_main)
    install(TARGETS cur_hash LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_SKIP)
  endif()
  return()
endif()

install(TARGETS ${exported} EXPORT cur_hash_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/lib/cur_hash.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
install(EXPORT cur_hash_targets NAMESPACE cur_hash:: FILE cur_hashTargets.cmake
  DESTINATION ${config_dir} COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/cur_hashConfig.cmake ${PROJECT_BINARY_DIR}/cur_hashConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT Development)
# Each destination gets a file of its own in the build tree, so that
# installs to two prefixes at once do not write one file and copy each
# other's (or a half-written one).
install(CODE "
  string(SHA256 pc_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"${PROJECT_BINARY_DIR}/pkgconfig/\${pc_key}/cur_hash.pc\")
  configure_file(\"${PROJECT_BINARY_DIR}/cur_hash.pc.in\" \"\${pc_file}\" @ONLY)
  set(pc_dir \"${pc_dir}\")
  if(NOT IS_ABSOLUTE \"\${pc_dir}\")
    set(pc_dir \"\${CMAKE_INSTALL_PREFIX}/\${pc_dir}\")
  endif()
  file(INSTALL DESTINATION \"\${pc_dir}\" TYPE FILE FILES \"\${pc_file}\")
  file(REMOVE_RECURSE \"${PROJECT_BINARY_DIR}/pkgconfig/\${pc_key}\")" COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/man/__hash_more.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT Development)

if(TARGET hash-more)
  # As a program rather than a target, so that CMake leaves the build tree's
  # run path alone (tools/CMakeLists.txt says why). The installed one is set
  # here, from the bin folder to the lib folder as installed, either of which
  # may be absolute; a tool linked with the static library has none.
  install(PROGRAMS $<TARGET_FILE:hash-more> DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tool)
  set(set_tool_rpath "")
  if(TARGET cur_hash AND (CMAKE_SKIP_RPATH OR CMAKE_SKIP_INSTALL_RPATH))
    set(set_tool_rpath "file(RPATH_REMOVE FILE \"\${tool}\")")
  elseif(TARGET cur_hash)
    set(set_tool_rpath "
    set(lib \"${CMAKE_INSTALL_LIBDIR}\")
    if(NOT IS_ABSOLUTE \"\${lib}\")
      set(lib \"\${CMAKE_INSTALL_PREFIX}/\${lib}\")
    endif()
    file(RELATIVE_PATH lib_from_bin \"\${bin}\" \"\${lib}\")
    # The whole of the build tree's run path is replaced (file(RPATH_SET)
    # would need CMake 3.21).
    file(READ_ELF \"\${tool}\" RUNPATH old_rpath)
    if(NOT old_rpath)
      file(READ_ELF \"\${tool}\" RPATH old_rpath)
    endif()
    string(REPLACE \";\" \":\" old_rpath \"\${old_rpath}\")
    file(RPATH_CHANGE FILE \"\${tool}\" OLD_RPATH \"\${old_rpath}\" NEW_RPATH \"\$ORIGIN/\${lib_from_bin}\")")
  endif()
  install(CODE "
    set(bin \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bin}\")
      set(bin \"\${CMAKE_INSTALL_PREFIX}/\${bin}\")
    endif()
    set(tool \"\$ENV{DESTDIR}\${bin}/$<TARGET_FILE_NAME:hash-more>\")
    ${set_tool_rpath}
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${tool}\")
    endif()" COMPONENT Tool)
  install(FILES ${PROJECT_SOURCE_DIR}/man/hash-more.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT Tool)
endif()
