# Builds examples/ against an installed package, with each given compiler, and runs every example
# against a local widget service started here: the console conversation gets the assistant's
# reply and keeps its state in the user's data folder, the widget shows over its host window
# with the service's configuration, and the embedded container converses once.
#
# Needs   -DPREFIX=<install prefix> -DWORK_DIR=<scratch folder>
#         -DCXX_COMPILERS=<compilers, ";"- or ","-separated, e.g. clang++-16,g++>
# Takes   -DEXAMPLES_DIR (default: examples/ of this source tree) -DGENERATOR
#         -DWIDGET_SERVICE (default: PREFIX/bin/velmora-widget-service)
#         -DCXX_FLAGS -DEXE_LINKER_FLAGS (a sanitizer build's flags, whose runtime the library
#         needs: for the first compiler, the build's own; the others build with their defaults)
#         -DQT_PREFIX_PATH (where Qt 6 is, when CMake does not find it by itself)
foreach(required PREFIX WORK_DIR CXX_COMPILERS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "examples_check.cmake needs -D${required}=...")
  endif()
endforeach()
string(REPLACE "," ";" CXX_COMPILERS "${CXX_COMPILERS}")
if(NOT DEFINED EXAMPLES_DIR)
  get_filename_component(EXAMPLES_DIR "${CMAKE_CURRENT_LIST_DIR}/../../examples" ABSOLUTE)
endif()
if(NOT DEFINED WIDGET_SERVICE)
  set(WIDGET_SERVICE "${PREFIX}/bin/velmora-widget-service")
endif()
if(NOT EXISTS "${WIDGET_SERVICE}")
  message(FATAL_ERROR "no widget service program at ${WIDGET_SERVICE}")
endif()
set(generatorArguments)
if(DEFINED GENERATOR)
  set(generatorArguments -G "${GENERATOR}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(servicePid "")
# Ends the service (if it runs) before failing, so no process outlives the check.
function(fail)
  if(servicePid)
    execute_process(COMMAND kill ${servicePid})
  endif()
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

set(RUN_TIMEOUT 300)
include("${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake")

# Runs a command that must fail with `expectedStatus`, its standard error holding `expected`.
function(runFailing expectedStatus expected)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  string(FIND "${err}" "${expected}" at)
  if(NOT status EQUAL expectedStatus OR at EQUAL -1)
    list(JOIN ARGN " " command)
    fail("${command} ended with ${status}, not ${expectedStatus} with \"${expected}\":\n${out}\n${err}")
  endif()
endfunction()

# Configure and build first: a compile error needs no service.
set(builds)
foreach(compiler IN LISTS CXX_COMPILERS)
  get_filename_component(name "${compiler}" NAME)
  set(build "${WORK_DIR}/build-${name}")
  hostFlags("${compiler}")
  run(${CMAKE_COMMAND} -S "${EXAMPLES_DIR}" -B "${build}" ${generatorArguments}
      "-DCMAKE_PREFIX_PATH=${PREFIX};${QT_PREFIX_PATH}" "-DCMAKE_CXX_COMPILER=${compiler}"
      "-DCMAKE_CXX_FLAGS=${cxxFlags}" "-DCMAKE_EXE_LINKER_FLAGS=${linkerFlags}"
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  run(${CMAKE_COMMAND} --build "${build}")
  list(APPEND builds "${build}")
endforeach()

startWidgetService("${WIDGET_SERVICE}")

set(data "${WORK_DIR}/data")
set(environment ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "XDG_DATA_HOME=${data}")
foreach(build IN LISTS builds)
  file(REMOVE_RECURSE "${data}")

  # Without --store the conversation is kept in the default stores, in the data folder. With
  # nothing stored the client asks the service for the account's current session, so after the
  # first compiler's run this one goes on with the conversation the last example had.
  run(${environment} "${build}/velmora-example-console" "${origin}")
  foreach(line "session: [^\n]+" "event: session [^\n]+"
               "customer: Where is my order\\?" "ai: [^\n]+" "event: the conversation holds")
    if(NOT out MATCHES "(^|\n)${line}")
      fail("the console example (${build}) printed no \"${line}\" line:\n${out}")
    endif()
  endforeach()
  list(GET builds 0 firstBuild)
  if(build STREQUAL firstBuild AND NOT out MATCHES "(^|\n)event: message accepted\n")
    fail("the console example (${build}) printed no \"event: message accepted\" line:\n${out}")
  endif()
  if(NOT EXISTS "${data}/Velmora/sessions.json")
    fail("the console example kept no session in ${data}/Velmora")
  endif()
  run(${environment} "${build}/velmora-example-console" "${origin}" --store "${WORK_DIR}/store"
      --message "Is it shipped?")
  if(NOT out MATCHES "\ncustomer: Is it shipped\\?\n" OR NOT EXISTS "${WORK_DIR}/store/sessions.json")
    fail("the console example with --store did not converse into its folder:\n${out}")
  endif()
  # A second run goes on with the stored session.
  run(${environment} "${build}/velmora-example-console" "${origin}" --store "${WORK_DIR}/store"
      --message "And when?")
  if(NOT out MATCHES "(^|\n)session: [^\n]+ \\(resumed\\)\n" OR NOT out MATCHES "\ncustomer: And when\\?\n")
    fail("the console example did not resume its stored session:\n${out}")
  endif()
  # A command-line mistake is refused before anything starts; a failure is told in words.
  runFailing(2 "error: --store needs a value.\nvelmora-example-console --help lists the options."
             ${environment} "${build}/velmora-example-console" "${origin}" --store)
  runFailing(2 "error: Unknown option --colour." ${environment} "${build}/velmora-example-console"
             "${origin}" --colour blue)
  runFailing(2 "is refused: apiOrigin must use HTTPS." ${environment}
             "${build}/velmora-example-console" "http://example.com")
  runFailing(1 "error: network: Velmora network request failed. (cause: curl 7: Couldn't connect to server)"
             ${environment} "${build}/velmora-example-console" "http://localhost:1"
             --store "${WORK_DIR}/unreachable")

  run(${environment} "${build}/velmora-example-widget" "${origin}" --once)
  if(NOT out MATCHES "widget shown with the service's configuration")
    fail("the widget example (${build}) printed:\n${out}")
  endif()

  run(${environment} "${build}/velmora-example-container" "${origin}" --once)
  if(NOT out MATCHES "(^|\n)ai: [^\n]+")
    fail("the container example (${build}) got no answer:\n${out}")
  endif()
endforeach()

execute_process(COMMAND kill ${servicePid})
file(REMOVE_RECURSE "${WORK_DIR}")
