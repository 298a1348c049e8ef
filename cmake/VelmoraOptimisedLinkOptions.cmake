# velmora_optimised_link_options(<variable>): sets <variable> to the link options of the optimised
# shared libraries that the linker building them takes, each checked once (cached):
# - the start's symbol order (VELMORA_STARTUP_SYMBOL_ORDER), without a warning per name the code
#   no longer has: lld;
# - relative relocations packed: lld, and GNU ld from 2.38;
# - identical code folded where no address tells it apart: lld and gold.
# A linker that takes none of them still links the libraries, only larger and with the start's
# code spread over more pages.
include_guard(GLOBAL)
include(CheckLinkerFlag)

function(velmora_optimised_link_options variable)
  # The check links a program; the libraries link with the shared linker flags (a
  # -fuse-ld=... there chooses their linker).
  set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS}")
  set(candidates
    "SYMBOL_ORDER|LINKER:--symbol-ordering-file=${VELMORA_STARTUP_SYMBOL_ORDER},--no-warn-symbol-ordering"
    "PACK_RELATIVE_RELOCS|LINKER:-z,pack-relative-relocs"
    "SAFE_ICF|LINKER:--icf=safe")
  set(taken)
  foreach(candidate IN LISTS candidates)
    string(REPLACE "|" ";" candidate "${candidate}")
    list(GET candidate 0 name)
    list(GET candidate 1 option)
    check_linker_flag(CXX "${option}" VELMORA_LINKER_TAKES_${name})
    if(VELMORA_LINKER_TAKES_${name})
      list(APPEND taken "${option}")
    endif()
  endforeach()
  set(${variable} "${taken}" PARENT_SCOPE)
endfunction()
