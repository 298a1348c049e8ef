# The README's install configuration (tests and benchmarks off) builds what it installs: the
# libraries and the local widget service, and none of the demo, the gallery or the widget
# application. Configures a scratch build tree as a host's own build would (an optimised build,
# no preset, the platform's default linker) and reads the build's plan; with -DBUILD_LIBRARIES=ON
# it then builds the two libraries, which links them with that linker. First, each of
# -DOLD_COMPILERS that is g++ before 13 or clang before 16 is refused when the build is
# configured, with a word of which compiler to use.
#
# Needs -DSOURCE_DIR -DWORK_DIR -DGENERATOR (Ninja) -DMAKE_PROGRAM (ninja) -DCXX_COMPILER, and
# takes -DCOMPILER_LAUNCHER (ccache, say), -DBUILD_LIBRARIES and -DOLD_COMPILERS
# ("|"-separated).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake")

string(REPLACE "|" ";" OLD_COMPILERS "${OLD_COMPILERS}")
foreach(compiler IN LISTS OLD_COMPILERS)
  execute_process(COMMAND "${compiler}" --version OUTPUT_VARIABLE banner ERROR_QUIET)
  # The newest refused version of each compiler.
  if(banner MATCHES "clang version ([0-9]+)")
    set(newest 15)
  elseif(banner MATCHES "^g\\+\\+[^\n]* ([0-9]+)\\.[0-9]+\\.[0-9]+")
    set(newest 12)
  else()
    continue()
  endif()
  if(CMAKE_MATCH_1 GREATER newest)
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/old-compiler"
                          -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
                          -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${compiler}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps a message's lines.
  string(REGEX REPLACE "[ \t\n]+" " " err "${err}")
  if(status EQUAL 0 OR NOT err MATCHES "it needs clang 16 or newer")
    message(FATAL_ERROR "${compiler} was not refused with a word of which compiler to use "
                        "(${status}):\n${out}\n${err}")
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}/old-compiler")
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${COMPILER_LAUNCHER}"
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=OFF)
# Every command that building the default target runs.
run("${MAKE_PROGRAM}" -C "${WORK_DIR}" -t commands all)
set(plan "${out}")
foreach(wanted "libVelmoraSDK.so" "libVelmoraUI.so" "velmora-widget-service")
  string(FIND "${plan}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the install configuration does not build ${wanted}:\n${plan}")
  endif()
endforeach()
# The build's own files are named relative to the build tree.
string(REGEX MATCHALL "[ \t](tools/(demo|gallery|widget_app)|tests|bench)/[^ \t\n]*" unwanted
       "${plan}")
if(unwanted)
  list(REMOVE_DUPLICATES unwanted)
endif()
if(unwanted)
  list(LENGTH unwanted count)
  list(JOIN unwanted "\n" unwanted)
  message(FATAL_ERROR "the install configuration makes ${count} files it does not install:\n"
                      "${unwanted}")
endif()
if(BUILD_LIBRARIES)
  run(${CMAKE_COMMAND} --build "${WORK_DIR}" --target VelmoraSDK VelmoraUI)
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
