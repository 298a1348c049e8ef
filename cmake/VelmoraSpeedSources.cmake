# velmora_compile_for_speed(<source>...): optimised builds compile these sources of the current
# directory for speed (-O2) rather than for size, as the rest of the libraries are
# (VELMORA_LIBRARY_COMPILE_OPTIONS): what runs per message, per stored entry and per byte pays
# for its size many times over, while a host's start maps little of it.
include_guard(GLOBAL)

function(velmora_compile_for_speed)
  # A source's own options come after its target's on the command line, so this -O2 stands.
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O2>)
endfunction()
