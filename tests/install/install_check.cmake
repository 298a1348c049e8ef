# Installs the current build into a scratch prefix and checks the package as hosts meet it:
# - only public headers were installed, they include nothing private and no third-party header
#   beyond ALLOWED_INCLUDES, and keep their classes' private state and types out of sight;
# - the shared libraries export no velmora::detail symbol but those in INTERNAL_EXPORTS (what the
#   public headers' inline code calls);
# - hosts build and run with each of CXX_COMPILERS, through find_package(Velmora) and through
#   pkg-config alone (no rpath or LD_LIBRARY_PATH of their own), among them a Qt host that uses
#   Qt's keywords and an Asio name that BOOST_ASIO_NO_DEPRECATED removes;
# - the CMake hosts name no C++ standard (the package's targets bring C++20 at least) but for one
#   that asks for C++23 and gets it; the pkg-config Cflags name no -std, so those hosts name their
#   own (C++20, and C++23 for the same host), and a host below C++20 is refused by name; all
#   build with HOST_WARNINGS;
# - a host generated from the installed headers calls every encodeJSON and decodeJSON they
#   declare, so a declared coding the libraries do not export fails its link, and reports the
#   library's version as the headers';
# - every header reaches velmora/config.hpp before anything else, and a host built with one of
#   ABI_SWITCHES other than the libraries were, or with the other libstdc++ string ABI
#   (_GLIBCXX_USE_CXX11_ABI), or with -fno-rtti or -fno-exceptions, is refused at compile time,
#   naming the switch;
# - the umbrella headers include every header beside them;
# - a misspelled component fails with a message naming it and the valid ones;
# - examples/ builds with each compiler and runs against the installed widget service.
#
# Needs -DBUILD_DIR -DHOST_DIR -DWORK_DIR -DGENERATOR -DCXX_COMPILERS (","-separated) -DPKG_CONFIG
#       -DNM -DINTERNAL_EXPORTS=<file> -DEXAMPLES_CHECK=<examples_check.cmake>
#       -DALLOWED_INCLUDES=<prefixes of allowed third-party headers, ";"-separated>
#       -DABI_SWITCHES=<velmora/config.hpp's switches, ","-separated> -DVERSION=<project version>
#       -DHOST_WARNINGS=<warning flags every host builds with, e.g. "-Wall -Wextra -Werror">
# and takes the build's -DCXX_FLAGS -DEXE_LINKER_FLAGS for the first compiler (the build's own),
# so a sanitizer build makes a sanitizer host (the installed library needs its runtime); other
# compilers build with their own defaults.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" CXX_COMPILERS "${CXX_COMPILERS}")
string(REPLACE "," ";" ABI_SWITCHES "${ABI_SWITCHES}")
separate_arguments(hostWarnings UNIX_COMMAND "${HOST_WARNINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")
set(prefix "${WORK_DIR}/prefix")

include("${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/exported_symbols.cmake")

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# Versioned shared libraries: the real file, the soname link and the development link.
file(GLOB libraries RELATIVE "${prefix}/lib" "${prefix}/lib/libVelmoraSDK.so*")
list(SORT libraries)
if(NOT libraries MATCHES "^libVelmoraSDK\\.so;libVelmoraSDK\\.so\\.[0-9.]+;libVelmoraSDK\\.so\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "expected a versioned libVelmoraSDK, found: ${libraries}")
endif()

# Every installed header includes only installed headers, the standard library and the allowed
# third-party headers.
file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/*")
if(NOT headers)
  message(FATAL_ERROR "no headers were installed")
endif()
foreach(header IN LISTS headers)
  if(NOT header MATCHES "^velmora/[a-z_/]+\\.hpp$")
    message(FATAL_ERROR "unexpected installed file include/${header}")
  endif()
  file(STRINGS "${prefix}/include/${header}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      message(FATAL_ERROR "${header}: unreadable include: ${line}")
    endif()
    set(included "${CMAKE_MATCH_1}")
    set(allowed FALSE)
    if(EXISTS "${prefix}/include/${included}" OR NOT included MATCHES "[./]")
      set(allowed TRUE) # installed, or a standard header
    endif()
    foreach(allowedPrefix IN LISTS ALLOWED_INCLUDES)
      string(FIND "${included}" "${allowedPrefix}" at)
      if(at EQUAL 0)
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      message(FATAL_ERROR "installed header ${header} includes ${included}, which a host "
                          "does not have")
    endif()
  endforeach()
endforeach()

# velmora/config.hpp comes first: every header starts with it or with another Velmora header
# (which leads to it in turn), so a host built with a mismatching switch reads its #error before
# any Boost.Asio header can fail in its own words.
foreach(header IN LISTS headers)
  if(header STREQUAL "velmora/config.hpp")
    continue()
  endif()
  file(STRINGS "${prefix}/include/${header}" includes REGEX "^[ \t]*#[ \t]*include")
  list(GET includes 0 first)
  if(NOT first MATCHES "[<\"]velmora/")
    message(FATAL_ERROR "installed header ${header} starts with ${first}: include "
                        "\"velmora/config.hpp\" (or another Velmora header) first")
  endif()
endforeach()

# The umbrella headers bring in every header beside them (the export macros and the
# configuration come with any of them).
foreach(umbrella IN ITEMS "velmora/velmora.hpp" "velmora/ui/velmora_ui.hpp")
  get_filename_component(directory "${umbrella}" DIRECTORY)
  file(READ "${prefix}/include/${umbrella}" text)
  foreach(header IN LISTS headers)
    get_filename_component(headerDirectory "${header}" DIRECTORY)
    if(headerDirectory STREQUAL directory AND NOT header STREQUAL umbrella AND
       NOT header MATCHES "/(config|export)\\.hpp$")
      string(FIND "${text}" "\"${header}\"" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${umbrella} does not include ${header}")
      endif()
    endif()
  endforeach()
endforeach()

# Hosts compile against the public classes' layout, so a public class keeps its state and its
# private steps behind one pointer to its private implementation. A type that an installed
# header declares but no installed header defines is private: it may be named only as the
# pointee of such a pointer (or befriended). And no private section defines a type of its own,
# except in class templates, whose bodies have to be in the header.
set(headersWithPrivateSteps)
# CMake lists cannot hold C++ text as it is: its semicolons and brackets are masked.
function(read_masked file out)
  file(READ "${file}" text)
  string(REPLACE ";" "@S@" text "${text}")
  string(REPLACE "[" "@L@" text "${text}")
  string(REPLACE "]" "@R@" text "${text}")
  set(${out} "\n${text}\n" PARENT_SCOPE)
endfunction()
set(everything "")
foreach(header IN LISTS headers)
  read_masked("${prefix}/include/${header}" text)
  string(APPEND everything "${text}")
endforeach()
foreach(header IN LISTS headers)
  list(FIND headersWithPrivateSteps "${header}" exempt)
  if(NOT exempt EQUAL -1)
    continue()
  endif()
  read_masked("${prefix}/include/${header}" text)
  set(name "[A-Za-z_][A-Za-z0-9_]*")
  string(REGEX MATCHALL "\n[ \t]*(class|struct)[ \t]+${name}[ \t]*@S@" declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*(class|struct)[ \t]+(${name}).*" "\\2" type "${declaration}")
    if(type MATCHES "^Q[A-Z]" OR everything MATCHES "\n[ \t]*(class|struct)[ \t]+(VELMORA_[A-Z]+_EXPORT[ \t]+)?${type}[^@\n]*\n")
      continue() # a Qt class, or defined in an installed header
    endif()
    string(REGEX REPLACE "(friend[ \t]+)?(class|struct)[ \t]+(${name}::)?${type}[ \t]*@S@" ""
                         rest "${text}")
    string(REGEX REPLACE "_ptr<(const[ \t]+)?(${name}::)?${type}>" "" rest "${rest}")
    if(rest MATCHES "[^A-Za-z0-9_]${type}[^A-Za-z0-9_]")
      message(FATAL_ERROR "installed header ${header} names the private type ${type} other "
                          "than as the pointee of a private-implementation pointer")
    endif()
  endforeach()
  string(REPLACE "\n" ";" lines "${text}")
  set(section open)
  set(template FALSE)
  set(afterTemplate FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^template[ \t]*<")
      set(afterTemplate TRUE)
    endif()
    if(afterTemplate AND line MATCHES "(^|> )(class|struct)[ \t]+${name}[^@]*$")
      set(template TRUE)
    endif()
    if(NOT line MATCHES "^template[ \t]*<")
      set(afterTemplate FALSE)
    endif()
    if(line MATCHES "^[ \t]*(public|protected):")
      set(section open)
    elseif(line MATCHES "^[ \t]*private:")
      set(section private)
    elseif(line MATCHES "^}@S@")
      set(section open)
      set(template FALSE)
    elseif(section STREQUAL "private" AND NOT template AND NOT line MATCHES "^[ \t]*friend" AND
           (line MATCHES "^[ \t]+(enum|union)([ \t]|$)" OR
            line MATCHES "^[ \t]+(class|struct)[ \t]+${name}[^@]*$"))
      string(REPLACE "@S@" ";" line "${line}")
      message(FATAL_ERROR "installed header ${header} defines a private member type: ${line}")
    endif()
  endforeach()
endforeach()

checkExportedSymbols("${prefix}/lib/libVelmoraSDK.so" "${prefix}/lib/libVelmoraUI.so")

# A misspelled component is named, with the valid ones.
file(WRITE "${WORK_DIR}/typo/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(VelmoraTypo LANGUAGES CXX)
find_package(Velmora 0.1 REQUIRED COMPONENTS SDK Ui)
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/typo" -B "${WORK_DIR}/typo/build"
                        -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}"
                        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
if(status EQUAL 0 OR NOT err MATCHES "\"Ui\"" OR NOT err MATCHES "SDK, UI")
  message(FATAL_ERROR "find_package(Velmora COMPONENTS Ui) did not fail naming \"Ui\" and the "
                      "valid components (${status}):\n${err}")
endif()

# The host that calls every declared coding, generated from the installed headers.
set(PREFIX "${prefix}")
set(OUTPUT "${WORK_DIR}/generated/every_header_host.cpp")
include("${CMAKE_CURRENT_LIST_DIR}/generate_coding_host.cmake")
set(expectedCodings "codings: ${CODING_DECODINGS} decoded, ${CODING_ENCODINGS} encoded\n"
                    "version ${VERSION}, headers ${VERSION}\n")
string(JOIN "" expectedCodings ${expectedCodings})

set(expected "refused: invalid-config\nclient for https://support.example.com\n")
set(expectedQt "messages\ninvalid-config\n")
set(expectedCxx23 "refused: invalid-config\noutcome 2\n")
# The programs run as a user runs them: the libraries are found through their own rpath.
unset(ENV{LD_LIBRARY_PATH})
set(ENV{QT_QPA_PLATFORM} offscreen)
function(expect program wanted)
  run("${program}")
  if(NOT out STREQUAL wanted)
    message(FATAL_ERROR "${program} printed \"${out}\", expected \"${wanted}\"")
  endif()
endfunction()

set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run(${PKG_CONFIG} --cflags velmora-sdk)
separate_arguments(sdkCflags UNIX_COMMAND "${out}")
run(${PKG_CONFIG} --libs velmora-sdk)
separate_arguments(sdkLibs UNIX_COMMAND "${out}")
run(${PKG_CONFIG} --cflags velmora-ui)
separate_arguments(uiCflags UNIX_COMMAND "${out}")
run(${PKG_CONFIG} --libs velmora-ui)
separate_arguments(uiLibs UNIX_COMMAND "${out}")
foreach(flags IN ITEMS "${sdkCflags}" "${uiCflags}")
  if(flags MATCHES "QT_NO_KEYWORDS|BOOST_ASIO_NO_DEPRECATED")
    message(FATAL_ERROR "the pkg-config Cflags carry a library's own switch: ${flags}")
  endif()
  # The host chooses its standard: a -std here would replace a later one given before it.
  if(flags MATCHES "(^|;)-std=")
    message(FATAL_ERROR "the pkg-config Cflags name a C++ standard: ${flags}")
  endif()
endforeach()
# The string ABI the libraries were built with, as the installed header records it.
file(STRINGS "${prefix}/include/velmora/config.hpp" builtStringABI
     REGEX "^#define VELMORA_BUILT_WITH_GLIBCXX_USE_CXX11_ABI [01]$")
if(NOT builtStringABI MATCHES "([01])$")
  message(FATAL_ERROR "velmora/config.hpp records no _GLIBCXX_USE_CXX11_ABI")
endif()
set(stringABI "${CMAKE_MATCH_1}")
if(stringABI STREQUAL "1")
  set(otherStringABI 0)
else()
  set(otherStringABI 1)
endif()
run(${PKG_CONFIG} --variable=libexecdir Qt6Core)
string(STRIP "${out}" qtLibexec)

foreach(compiler IN LISTS CXX_COMPILERS)
  get_filename_component(compilerName "${compiler}" NAME)
  set(hostBuild "${WORK_DIR}/host-${compilerName}")
  hostFlags("${compiler}")
  separate_arguments(flags UNIX_COMMAND "${cxxFlags} ${linkerFlags}")

  # A host with find_package(Velmora).
  run(${CMAKE_COMMAND} -S "${HOST_DIR}" -B "${hostBuild}" -G "${GENERATOR}"
      "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${compiler}"
      "-DCMAKE_CXX_FLAGS=${cxxFlags} ${HOST_WARNINGS}" "-DCMAKE_EXE_LINKER_FLAGS=${linkerFlags}"
      "-DVELMORA_EVERY_HEADER_HOST=${OUTPUT}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  run(${CMAKE_COMMAND} --build "${hostBuild}")
  expect("${hostBuild}/velmora-every-header-host" "${expectedCodings}")
  expect("${hostBuild}/velmora-host" "${expected}")
  expect("${hostBuild}/velmora-cxx23-host" "${expectedCxx23}")
  expect("${hostBuild}/velmora-ui-host" "screen messages\n")
  expect("${hostBuild}/velmora-qt-keywords-host" "${expectedQt}")

  # The same hosts through pkg-config alone, each naming its standard (c++2b is clang 16's
  # name of C++23, which g++ 12 takes too).
  run(${compiler} -std=c++20 ${hostWarnings} ${flags} ${sdkCflags} "${HOST_DIR}/host.cpp" -o
      "${hostBuild}/velmora-host-pc" ${sdkLibs})
  expect("${hostBuild}/velmora-host-pc" "${expected}")
  run(${compiler} -std=c++2b ${hostWarnings} ${flags} ${sdkCflags} "${HOST_DIR}/cxx23_host.cpp"
      -o "${hostBuild}/velmora-cxx23-host-pc" ${sdkLibs})
  expect("${hostBuild}/velmora-cxx23-host-pc" "${expectedCxx23}")
  run(${compiler} -std=c++20 -fPIC ${hostWarnings} ${flags} ${uiCflags} "${OUTPUT}" -o
      "${hostBuild}/velmora-every-header-host-pc" ${uiLibs})
  expect("${hostBuild}/velmora-every-header-host-pc" "${expectedCodings}")
  run("${qtLibexec}/moc" "${HOST_DIR}/qt_keywords_host.cpp" -o "${hostBuild}/qt_keywords_host.moc")
  run(${compiler} -std=c++20 -fPIC ${hostWarnings} ${flags} ${uiCflags} "-I${hostBuild}"
      "${HOST_DIR}/qt_keywords_host.cpp" -o "${hostBuild}/velmora-qt-keywords-host-pc" ${uiLibs})
  expect("${hostBuild}/velmora-qt-keywords-host-pc" "${expectedQt}")

  # A host built with a switch the libraries were built without (or without one they were built
  # with) is refused by the headers, and the first error names the switch.
  file(WRITE "${hostBuild}/switch_host.cpp" "#include <velmora/ui/velmora_ui.hpp>\n"
                                            "#include <velmora/velmora.hpp>\nint main() {}\n")
  # Each case: the flags, then what the first error says.
  set(refusals)
  foreach(switch IN LISTS ABI_SWITCHES)
    if(uiCflags MATCHES "-D${switch}([= ]|$)")
      list(APPEND refusals "-std=c++20 -U${switch}|Velmora was built with ${switch}:")
    else()
      list(APPEND refusals "-std=c++20 -D${switch}|Velmora was built without ${switch}:")
    endif()
  endforeach()
  list(APPEND refusals
    "-std=c++20 -D_GLIBCXX_USE_CXX11_ABI=${otherStringABI}|Velmora was built with _GLIBCXX_USE_CXX11_ABI=${stringABI}:"
    "-std=c++17|Velmora needs C++20 or newer"
    # Boost.Asio notices -fno-rtti only inside its own headers, too late for the switch checks:
    # the compiler's own macros tell.
    "-std=c++20 -fno-rtti|Velmora needs run-time type information: build this program without -fno-rtti"
    "-std=c++20 -fno-exceptions|Velmora needs C++ exceptions: build this program without -fno-exceptions")
  foreach(refusal IN LISTS refusals)
    string(REPLACE "|" ";" refusal "${refusal}")
    list(GET refusal 0 mismatch)
    list(GET refusal 1 named)
    separate_arguments(mismatchFlags UNIX_COMMAND "${mismatch}")
    execute_process(COMMAND ${compiler} -fsyntax-only -Wfatal-errors -fPIC ${flags} ${uiCflags}
                            ${mismatchFlags} "${hostBuild}/switch_host.cpp"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${err}" "${named}" at)
    string(FIND "${err}" "error: " firstError)
    if(status EQUAL 0 OR at EQUAL -1 OR firstError EQUAL -1 OR firstError GREATER at)
      message(FATAL_ERROR "${compilerName}: a host built with ${mismatch} was not refused "
                          "first of all with \"${named}\" (${status}):\n${err}")
    endif()
  endforeach()
endforeach()

# The examples, with each compiler, against the installed widget service.
list(JOIN CXX_COMPILERS "," compilers)
run(${CMAKE_COMMAND} "-DPREFIX=${prefix}" "-DWORK_DIR=${WORK_DIR}/examples"
    "-DCXX_COMPILERS=${compilers}" "-DGENERATOR=${GENERATOR}" "-DCXX_FLAGS=${CXX_FLAGS}"
    "-DEXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}" -P "${EXAMPLES_CHECK}")

file(REMOVE_RECURSE "${WORK_DIR}")
