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
#
# startWidgetService(program): starts the local widget service on an ephemeral port of its own,
# left running in the background, and sets `servicePid` and `origin` (where it listens). The
# check's `fail` should end `servicePid`.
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

macro(startWidgetService program)
  # The service prints "listening on ORIGIN" once it accepts connections; the shell leaves it
  # running in the background and prints its process id.
  set(serviceOutput "${WORK_DIR}/service.out")
  execute_process(
    COMMAND sh -c [=[exec "$0" --port 0 >"$1" 2>&1 </dev/null & echo $!]=] "${program}"
            "${serviceOutput}"
    OUTPUT_VARIABLE servicePid OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT servicePid MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the widget service did not start")
  endif()
  set(origin "")
  foreach(attempt RANGE 200)
    if(EXISTS "${serviceOutput}")
      file(STRINGS "${serviceOutput}" lines REGEX "^listening on ")
      if(lines)
        string(REGEX REPLACE "^listening on " "" origin "${lines}")
        break()
      endif()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.05)
  endforeach()
  if(NOT origin MATCHES "^http://localhost:[0-9]+$")
    fail("the widget service did not say where it listens")
  endif()
endmacro()
