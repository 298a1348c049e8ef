// Boost.URL's own sources, compiled into each library that uses them (hidden, like the rest of
// velmora::detail) rather than loaded from its shared library, as Boost.JSON's are.
//
// One of its sources includes <iostream> without using it. With this standard library that
// include alone builds the standard streams and the whole C locale when the library loads,
// about 300 KiB of a host's start that nothing here needs; its include guard keeps it out.
#include <version> // names the standard library
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif
#include <boost/url/src.hpp>
