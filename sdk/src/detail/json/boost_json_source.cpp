// Boost.JSON's own sources, compiled into each library that uses them (hidden, like the rest of
// velmora::detail) rather than loaded from its shared library: a host's start then maps and
// relocates one library fewer, for code the start runs anyway.
#include <boost/json/src.hpp>
