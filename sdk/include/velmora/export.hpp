#pragma once

#include "velmora/config.hpp"

// The SDK is built with hidden visibility: only what these macros mark is exported from the
// shared library, so a host links against the public API alone and the library's inside can
// change without breaking it.

/// Marks a public class or function of the SDK.
#define VELMORA_SDK_EXPORT __attribute__((visibility("default")))
