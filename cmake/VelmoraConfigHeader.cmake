# velmora/config.hpp: the version, and the compile switches that change what the public headers
# share with a host. Boost.Asio is header-only, so the library's compiled code and a host's
# program each build their own view of the io_context, its services, executors and buffers (and
# libstdc++'s debug mode changes its containers); when the two views differ the program builds
# cleanly and fails at run time. The header records how the libraries were built and refuses,
# with an #error naming the switch, a program built otherwise.
#
# Sets VELMORA_CONFIG_INCLUDE_DIR (the directory that holds velmora/config.hpp in the build tree)
# and installs the header beside the public ones.

# Switches whose presence (not value) matters; a host has to agree with the libraries on each.
set(VELMORA_ABI_SWITCHES
  BOOST_ASIO_ENABLE_HANDLER_TRACKING
  BOOST_ASIO_DISABLE_THREADS
  BOOST_ASIO_NO_TYPEID
  BOOST_ASIO_USE_TS_EXECUTOR_AS_DEFAULT
  BOOST_ASIO_ENABLE_BUFFER_DEBUGGING
  BOOST_ASIO_DISABLE_EPOLL
  BOOST_ASIO_HAS_IO_URING
  _GLIBCXX_DEBUG)

# What this build defines, from the flags and directory definitions that reach every source. A
# switch defined some other way makes the libraries' own sources fail on the check below, so the
# recorded values can never silently disagree with the build.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _velmora_build_type)
get_directory_property(_velmora_definitions COMPILE_DEFINITIONS)
set(_velmora_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_velmora_build_type}} ")
foreach(_velmora_definition IN LISTS _velmora_definitions)
  string(APPEND _velmora_flags " -D${_velmora_definition} ")
endforeach()

set(VELMORA_CONFIG_SWITCHES "")
foreach(switch IN LISTS VELMORA_ABI_SWITCHES)
  if(_velmora_flags MATCHES "[ \t]-D[ \t]*${switch}([= \t])")
    set(built 1)
    set(refusal "Velmora was built with ${switch}: define it for this program too")
  else()
    set(built 0)
    set(refusal "Velmora was built without ${switch}: build this program without it")
  endif()
  string(REGEX REPLACE "^_+" "" name "${switch}")
  string(APPEND VELMORA_CONFIG_SWITCHES
    "#define VELMORA_BUILT_WITH_${name} ${built}\n"
    "#if defined(${switch}) != VELMORA_BUILT_WITH_${name}\n"
    "#error \"${refusal} (it changes what the Velmora headers share with the library)\"\n"
    "#endif\n")
endforeach()

# libstdc++'s string ABI is a value, 1 (the C++11 strings) unless the flags set it to 0. No
# symbol a host calls names std::string, so a host built with the other value links and then
# fails at run time, the library and the program reading each other's strings and lists.
if(_velmora_flags MATCHES "[ \t]-D[ \t]*_GLIBCXX_USE_CXX11_ABI=0[ \t]")
  set(VELMORA_BUILT_WITH_STRING_ABI 0)
else()
  set(VELMORA_BUILT_WITH_STRING_ABI 1)
endif()

set(VELMORA_CONFIG_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora_config.hpp.in
               ${VELMORA_CONFIG_INCLUDE_DIR}/velmora/config.hpp @ONLY)
install(FILES ${VELMORA_CONFIG_INCLUDE_DIR}/velmora/config.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmora)
