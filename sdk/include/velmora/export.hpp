#pragma once

// The SDK is built with hidden visibility: only what these macros mark is exported from the
// shared library, so a host links against the public API alone and the library's inside can
// change without breaking it.

/// Marks a public class or function of the SDK.
#define VELMORA_SDK_EXPORT __attribute__((visibility("default")))

/// Marks a function of the SDK's private code that the project's own widget library and tools
/// need (never a public header's declaration). The install test keeps a list of them.
#define VELMORA_SDK_INTERNAL __attribute__((visibility("default")))
