// Test helpers: console capture and the text of a thrown exception.
#ifndef TESTS_SUPPORT_CAPTURE_H
#define TESTS_SUPPORT_CAPTURE_H

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace testsupport {

/// Swaps std::cout's buffer for a string buffer while alive.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

/// Swaps std::cin's buffer for a string buffer holding `input` while alive.
class CinFeed {
 public:
  explicit CinFeed(const std::string& input)
      : buffer_(input), old_(std::cin.rdbuf(buffer_.rdbuf())) {}
  ~CinFeed() { std::cin.rdbuf(old_); }
  CinFeed(const CinFeed&) = delete;
  CinFeed& operator=(const CinFeed&) = delete;

 private:
  std::istringstream buffer_;
  std::streambuf* old_;
};

/// what() of the std::exception thrown by `act`, or "<no exception>".
std::string whatOf(const std::function<void()>& act);

}  // namespace testsupport

#endif  // TESTS_SUPPORT_CAPTURE_H
