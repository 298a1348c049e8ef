#pragma once

namespace velmora::testing {

/// Makes the judgements still waiting in this test's keyboard watch (`keyboard_watch.hpp`)
/// while its panels are there: a fixture calls it before it takes its panel down.
void finishKeyboardWatch();

} // namespace velmora::testing
