# The README's install configuration (tests and benchmarks off) builds what it installs: the
# libraries and the local widget service, and none of the demo, the gallery or the widget
# application. Configures a scratch build tree and reads the build's plan without running it.
#
# Needs -DSOURCE_DIR -DWORK_DIR -DGENERATOR (Ninja) -DMAKE_PROGRAM (ninja) -DCXX_COMPILER, and
# takes -DLINKER_FLAGS.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake")

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}"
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
file(REMOVE_RECURSE "${WORK_DIR}")
