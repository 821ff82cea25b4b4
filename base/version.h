/*
 * Turns the version macros, which must be defined before inclusion, into typed constants beside
 * the product name.
 */
#pragma once
#include <string>

namespace vt {
constexpr int kVersionMajor = VELTRANE_VERSION_MAJOR;
constexpr int kVersionMinor = VELTRANE_VERSION_MINOR;
constexpr int kVersionRevision = VELTRANE_VERSION_PATCH;
inline const char* kProductName = "Veltrane";
}  // namespace vt
