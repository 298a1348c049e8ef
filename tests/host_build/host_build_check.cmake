# Compiles what a host writes, as a careful host does (every warning an error, -Wshadow and
# -Wmissing-field-initializers among them), with each compiler: one file that includes every
# public header on its own terms, and the files given in SOURCES.
#
# Needs -DCOMPILERS ("|"-separated) -DINCLUDES ("|"-separated) -DHEADER_DIRS ("|"-separated
# include roots whose velmora/ headers are all included) -DSOURCES ("|"-separated) -DWORK_DIR
cmake_minimum_required(VERSION 3.25)
foreach(list COMPILERS INCLUDES HEADER_DIRS SOURCES)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")

set(every_header "${WORK_DIR}/every_public_header.cpp")
set(text "")
foreach(root IN LISTS HEADER_DIRS)
  file(GLOB_RECURSE headers RELATIVE "${root}" "${root}/velmora/*.hpp")
  list(SORT headers)
  foreach(header IN LISTS headers)
    string(APPEND text "#include <${header}>\n")
  endforeach()
endforeach()
file(WRITE "${every_header}" "${text}")

set(flags -std=c++20 -Wall -Wextra -Wpedantic -Werror -Wshadow -Wmissing-field-initializers
          -fPIC -fsyntax-only)
foreach(directory IN LISTS INCLUDES)
  list(APPEND flags "-I${directory}")
endforeach()
foreach(compiler IN LISTS COMPILERS)
  foreach(source IN ITEMS "${every_header}" ${SOURCES})
    execute_process(COMMAND "${compiler}" ${flags} "${source}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${compiler} refused ${source}:\n${out}\n${err}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
