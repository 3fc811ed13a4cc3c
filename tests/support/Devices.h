// The Linux devices some tests use, and what to say where there are none.
#ifndef TESTS_SUPPORT_DEVICES_H
#define TESTS_SUPPORT_DEVICES_H

#include <filesystem>

namespace testsupport {

/// /dev/full: every write fails with "No space left on device". Windows has
/// no such device (under Wine a Linux path may even reach the host's).
inline bool hasDevFull() {
#ifdef _WIN32
  return false;
#else
  return std::filesystem::exists("/dev/full");
#endif
}
inline constexpr const char* kNoDevFull =
    "needs /dev/full, a device whose every write fails with a full disk; this system has none";

/// /dev/zero: a device that reads without end.
inline bool hasDevZero() {
#ifdef _WIN32
  return false;
#else
  return std::filesystem::exists("/dev/zero");
#endif
}
inline constexpr const char* kNoDevZero =
    "needs /dev/zero, a device that reads without end; this system has none";

}  // namespace testsupport

#endif  // TESTS_SUPPORT_DEVICES_H
