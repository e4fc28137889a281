# SPDX-License-Identifier: MIT
# Run before the libraries are linked: fails when the module's object refers
# to any symbol other than the entry points that a compiler's instrumentation
# adds (stack protector, coverage and profiling, sanitizers, -pg,
# -finstrument-functions), since the module itself calls nothing. The
# library then links against whatever runtime those need, and against
# nothing in a plain build.
#   cmake -DNM=<nm> -DOBJECTS=<object;...> -P check_references.cmake
if(NOT NM)
  message(STATUS "No nm: the module's references are not checked")
  return()
endif()
set(instrumentation
  "^(__stack_chk_|__gcov_|llvm_gcda_|llvm_gcov_|_ZTVN10__cxxabiv1|__asan_|__ubsan_|__tsan_|__msan_|__hwasan_|__lsan_|__sanitizer_|__llvm_"
  "|__cyg_profile_func_|_?_?mcount$|__gnu_mcount_nc$|__fentry__$|__gmon_start__$"
  "|_?__tls_get_addr$|__tls_get_offset$|__m68k_read_tp$|__emutls_|__dso_handle$"
  "|__aeabi_unwind_cpp_pr[0-9]$|_GLOBAL_OFFSET_TABLE_$|\\.TOC\\.$)")
string(CONCAT instrumentation ${instrumentation})
foreach(object ${OBJECTS})
  execute_process(COMMAND ${NM} -u ${object} RESULT_VARIABLE result OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    # An object nm cannot read (another compiler's link-time IR) is left to
    # the linker.
    message(STATUS "${NM} cannot read ${object}: its references are not checked")
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(foreign "")
  foreach(line ${lines})
    # "U name", or a bare "U" (SPARC's register entries, no reference).
    if(line MATCHES "^ *[Uw] +([^ ]+)$")
      set(symbol ${CMAKE_MATCH_1})
      if(NOT symbol MATCHES "${instrumentation}")
        list(APPEND foreign ${symbol})
      endif()
    endif()
  endforeach()
  if(foreign)
    list(JOIN foreign ", " foreign)
    message(FATAL_ERROR "The module refers to ${foreign}, but it must call nothing: "
      "the library is not linked")
  endif()
endforeach()
