# Writes OUTPUT, a header defining CUR_HASH_IDENT as the $Id$ line of FILE
# (a path relative to SOURCE_DIR), from the last commit that touched it:
#   $Id: <name> <abbreviated commit> <commit date, UTC> <committer> <Exp|Mod> $
# Outside a git checkout, or for a file no commit has touched yet, the line
# says "unversioned". The header is rewritten only when the line changes, so
# the module is recompiled only when its revision or its state does.

get_filename_component(name "${FILE}" NAME)
set(line "$Id: ${name} unversioned $")

find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${GIT_EXECUTABLE} log -1 "--format=%h %cd %cn"
            "--date=format-local:%Y-%m-%dT%H:%M:%SZ" -- "${FILE}"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE log_result
    OUTPUT_VARIABLE revision
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(log_result EQUAL 0 AND NOT revision STREQUAL "")
    execute_process(
      COMMAND ${GIT_EXECUTABLE} diff --quiet HEAD -- "${FILE}"
      WORKING_DIRECTORY "${SOURCE_DIR}"
      RESULT_VARIABLE diff_result
      ERROR_QUIET)
    if(diff_result EQUAL 0)
      set(state Exp)
    else()
      set(state Mod)
    endif()
    # The line ends up inside a C string inside an assembler string, so a
    # committer name must not carry a quote or a backslash into it.
    string(REGEX REPLACE "[\"\\\\]" "_" revision "${revision}")
    set(line "$Id: ${name} ${revision} ${state} $")
  endif()
endif()

set(content "#define CUR_HASH_IDENT \"${line}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
