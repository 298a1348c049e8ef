#pragma once

#include "velmora/config.hpp"

// The widget library is built with hidden visibility: only what this macro marks is exported
// from the shared library.

/// Marks a public class or function of the widget library.
#define VELMORA_UI_EXPORT __attribute__((visibility("default")))
