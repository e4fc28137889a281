# SPDX-License-Identifier: MIT
# The $Id$ line of FILE (a path relative to SOURCE_DIR):
#   $Id: <name> <abbreviated commit> <commit date, UTC> <committer> <Exp|Mod> $
#
# With OUTPUT, writes a header defining CUR_HASH_IDENT as that line, taking
# the revision from the first of these that the source tree has:
#   1. cmake/release-revision.txt, which release tarballs carry (see RELEASE
#      below): the revision of FILE when the release was made, and the
#      SHA-256 of its content then, so that an edited copy says Mod;
#   2. git: the last commit that touched FILE, Mod if the work tree differs
#      (none in a shallow clone whose history begins after that commit);
#   3. cmake/archive-revision.txt as `git archive` expands it: the commit the
#      archive was made from (that archive holds the file as committed);
#   4. none: the line says "unversioned".
# The header is rewritten only when the line changes, so the module is
# recompiled only when its revision or its state does.
#
# With RELEASE, writes that file for the file as committed at HEAD, for
# scripts/dist.sh to put into a release tarball.

cmake_policy(VERSION 3.18...3.25)
get_filename_component(name "${FILE}" NAME)
set(release_file "${SOURCE_DIR}/cmake/release-revision.txt")
set(archive_file "${SOURCE_DIR}/cmake/archive-revision.txt")

# The line ends up inside a C string inside an assembler string, so a
# committer's name must not carry a quote or a backslash into it.
function(clean_revision variable)
  string(REGEX REPLACE "[\"\\\\]" "_" value "${${variable}}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# Commits are named by their first 7 hex digits whatever git's configuration
# (core.abbrev) or the number of objects, so that the line depends on the
# commit alone.
function(abbreviate variable)
  if("${${variable}}" MATCHES "^([0-9a-f]+)(.*)$")
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 commit)
    set(${variable} "${commit}${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

# git_revision(VARIABLE): "<commit> <date> <committer>" of FILE's last
# commit, or empty outside a git checkout that has one. In a shallow clone,
# git takes a boundary commit, whose parents are missing, for one that
# added every file; such a commit is no revision of FILE, so none is given.
function(git_revision variable)
  set(${variable} "" PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${GIT_EXECUTABLE} log -1 "--format=%H %cd %cn"
            "--date=format-local:%Y-%m-%dT%H:%M:%SZ" HEAD -- "${FILE}"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE revision
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT result EQUAL 0 OR revision STREQUAL "")
    return()
  endif()
  string(REGEX MATCH "^[0-9a-f]+" commit "${revision}")
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --git-path shallow
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE shallow_file
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(shallow_file AND NOT IS_ABSOLUTE "${shallow_file}")
    set(shallow_file "${SOURCE_DIR}/${shallow_file}")
  endif()
  if(shallow_file AND EXISTS "${shallow_file}")
    file(STRINGS "${shallow_file}" boundaries)
    if(commit IN_LIST boundaries)
      set(GIT_SHALLOW_BOUNDARY "${commit}" PARENT_SCOPE)
      return()
    endif()
  endif()
  abbreviate(revision)
  clean_revision(revision)
  set(${variable} "${revision}" PARENT_SCOPE)
endfunction()

if(DEFINED RELEASE)
  git_revision(revision)
  if(revision STREQUAL "")
    message(FATAL_ERROR "${FILE} has no commit in a git checkout at ${SOURCE_DIR}")
  endif()
  execute_process(
    COMMAND ${GIT_EXECUTABLE} show "HEAD:${FILE}"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_FILE "${RELEASE}.content"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git show HEAD:${FILE} failed")
  endif()
  file(SHA256 "${RELEASE}.content" sha256)
  file(REMOVE "${RELEASE}.content")
  file(WRITE "${RELEASE}" "revision ${revision}\nsha256 ${sha256}\n")
  return()
endif()

set(revision "")
set(state Exp)
if(EXISTS "${release_file}")
  file(STRINGS "${release_file}" revision_line REGEX "^revision ")
  file(STRINGS "${release_file}" sha256_line REGEX "^sha256 ")
  string(REGEX REPLACE "^revision " "" revision "${revision_line}")
  string(REGEX REPLACE "^sha256 " "" released_sha256 "${sha256_line}")
  file(SHA256 "${SOURCE_DIR}/${FILE}" sha256)
  if(NOT sha256 STREQUAL released_sha256)
    set(state Mod)
  endif()
endif()
if(revision STREQUAL "")
  git_revision(revision)
  if(NOT revision STREQUAL "")
    execute_process(
      COMMAND ${GIT_EXECUTABLE} diff --quiet HEAD -- "${FILE}"
      WORKING_DIRECTORY "${SOURCE_DIR}"
      RESULT_VARIABLE diff_result
      ERROR_QUIET)
    if(NOT diff_result EQUAL 0)
      set(state Mod)
    endif()
  endif()
endif()
if(revision STREQUAL "" AND EXISTS "${archive_file}")
  # Expanded, it reads "<commit> <commit time, seconds since 1970> <committer>";
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
  file(READ "${archive_file}" archived)
  if(archived MATCHES "^([0-9a-f]+) ([0-9]+) ([^\n]*)")
    set(commit "${CMAKE_MATCH_1}")
    abbreviate(commit)
    set(committer "${CMAKE_MATCH_3}")
    set(ENV{SOURCE_DATE_EPOCH} "${CMAKE_MATCH_2}")
    string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
    set(revision "${commit} ${date} ${committer}")
    clean_revision(revision)
  endif()
endif()

if(revision STREQUAL "")
  set(line "$Id: ${name} unversioned $")
else()
  set(line "$Id: ${name} ${revision} ${state} $")
endif()

set(content "#define CUR_HASH_IDENT \"${line}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  if(GIT_SHALLOW_BOUNDARY AND revision STREQUAL "")
    message(NOTICE "${FILE} was last changed before the history of this shallow clone, "
      "so its line says unversioned; a full clone (git fetch --unshallow) or a release "
      "tarball gives its revision")
  endif()
  file(WRITE "${OUTPUT}" "${content}")
endif()
