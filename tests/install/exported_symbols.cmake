# checkExportedSymbols(sdkLibrary uiLibrary): what the shared libraries export is their public API
# and, of velmora::detail, only the names INTERNAL_EXPORTS lists (what the public headers' inline
# code calls); and the widget library, which links its own hidden copy of the SDK's private
# helpers, defines none of the SDK's functions again.
#
# install_check.cmake includes it for the installed libraries, after check_steps.cmake. Run on its
# own (-P) it checks the libraries as built:
#   -DSDK_LIBRARY=<libVelmoraSDK.so> -DUI_LIBRARY=<libVelmoraUI.so> -DNM -DINTERNAL_EXPORTS=<file>
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(NOT COMMAND run)
  include("${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake")
endif()

function(checkExportedSymbols sdkLibrary uiLibrary)
  file(STRINGS "${INTERNAL_EXPORTS}" allowedInternals REGEX "^[^#]")
  foreach(library VelmoraSDK VelmoraUI)
    if(library STREQUAL "VelmoraSDK")
      set(file "${sdkLibrary}")
    else()
      set(file "${uiLibrary}")
    endif()
    run(${NM} -D --defined-only -C "${file}")
    string(REPLACE "[abi:cxx11]" "" symbols "${out}")
    string(REPLACE ";" "@S@" symbols "${symbols}")
    string(REPLACE "[" "@L@" symbols "${symbols}")
    string(REPLACE "]" "@R@" symbols "${symbols}")
    string(REPLACE "\n" ";" symbols "${symbols}")
    set(stray)
    set(functions_${library})
    foreach(line IN LISTS symbols)
      if(line MATCHES "^[0-9a-f]+ T (.*)$")
        list(APPEND functions_${library} "${CMAKE_MATCH_1}")
      endif()
      # "ADDRESS T NAME": the qualified name, without template arguments, parameters or a return
      # type.
      string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
      string(REGEX REPLACE "^(vtable|typeinfo|typeinfo name|VTT|guard variable) for " "" name "${name}")
      string(REGEX REPLACE "^(non-virtual|virtual) thunk to " "" name "${name}")
      while(name MATCHES "<[^<>]*>")
        string(REGEX REPLACE "<[^<>]*>" "" name "${name}")
      endwhile()
      string(REGEX REPLACE "\\(.*" "" name "${name}")
      string(REGEX REPLACE ".* " "" name "${name}")
      if(NOT name MATCHES "^velmora::detail::")
        continue()
      endif()
      # A listed class allows its members, its vtable and its type information.
      set(scope "${name}")
      while(NOT scope IN_LIST allowedInternals AND scope MATCHES "::.*::")
        string(REGEX REPLACE "::[^:]*$" "" scope "${scope}")
      endwhile()
      if(NOT scope IN_LIST allowedInternals)
        list(APPEND stray "${name}")
      endif()
    endforeach()
    list(LENGTH symbols count)
    if(count LESS 100)
      fail("lib${library}.so exports only ${count} symbols: is nm reading it?")
    endif()
    if(stray)
      list(REMOVE_DUPLICATES stray)
      list(JOIN stray "\n  " stray)
      fail("lib${library}.so exports internals that ${INTERNAL_EXPORTS} does not list (mark "
           "what a host needs VELMORA_*_EXPORT, leave the rest hidden):\n  ${stray}")
    endif()
  endforeach()

  # The widget library links its own copy of the SDK's private helpers; a public function among
  # them would be defined, and exported, by both libraries.
  set(twice)
  foreach(function IN LISTS functions_VelmoraUI)
    if(function IN_LIST functions_VelmoraSDK)
      list(APPEND twice "${function}")
    endif()
  endforeach()
  if(twice)
    list(JOIN twice "\n  " twice)
    fail("both libVelmoraSDK.so and libVelmoraUI.so define (keep the SDK's private helpers free "
         "of public names):\n  ${twice}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  checkExportedSymbols("${SDK_LIBRARY}" "${UI_LIBRARY}")
endif()
