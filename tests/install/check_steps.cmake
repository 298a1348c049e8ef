# What the install checks share.
#
# run(command...): runs a step (in WORK_DIR once it exists, for at most RUN_TIMEOUT seconds when
# that is set), stops the check with the step's output when it fails, and leaves its standard
# output in `out`. A check that must clean up before it stops defines `fail(text...)` before it
# includes this file.
#
# hostFlags(compiler): sets `cxxFlags` and `linkerFlags` for a host built with `compiler`: the
# first of CXX_COMPILERS takes the build's own CXX_FLAGS and EXE_LINKER_FLAGS (a sanitizer
# build's runtime, which the library needs), the others build with their defaults.
if(NOT COMMAND fail)
  function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
  endfunction()
endif()

function(run)
  set(options)
  if(IS_DIRECTORY "${WORK_DIR}")
    list(APPEND options WORKING_DIRECTORY "${WORK_DIR}")
  endif()
  if(DEFINED RUN_TIMEOUT)
    list(APPEND options TIMEOUT ${RUN_TIMEOUT})
  endif()
  execute_process(COMMAND ${ARGN} ${options} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    fail("${command} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(hostFlags compiler)
  list(GET CXX_COMPILERS 0 buildCompiler)
  if(compiler STREQUAL buildCompiler)
    set(cxxFlags "${CXX_FLAGS}" PARENT_SCOPE)
    set(linkerFlags "${EXE_LINKER_FLAGS}" PARENT_SCOPE)
  else()
    set(cxxFlags "" PARENT_SCOPE)
    set(linkerFlags "" PARENT_SCOPE)
  endif()
endfunction()
