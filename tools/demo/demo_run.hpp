#pragma once

#include "demo_options.hpp"

#include <istream>
#include <ostream>

namespace velmora::demo {

/// Runs one demo conversation (or, with `flush`, one flush of what an earlier run left stored),
/// writing the transcript to `out` and a failure to `err`; `in` is read for `--message-file -`.
/// Every message and file is read and checked before anything is sent. Returns the process's
/// exit status.
int runDemo(const DemoOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace velmora::demo
