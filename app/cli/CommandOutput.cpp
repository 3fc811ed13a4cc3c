/*
 * Composes the command's messages as text, prints them on standard error, and tests whether
 * standard output took what was written.
 */
#include "app/cli/CommandOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/core/text/MessageText.h"

namespace dravik {

std::string errorLines(const std::vector<std::string>& texts) {
  std::string lines;
  for (const std::string& text : texts)
    lines += std::string(kProgram) + ": " + visibleText(text) + '\n';
  return lines;
}

void printError(const std::string& text) { std::cerr << errorLines({text}); }

bool standardOutputWritten() {
  std::cout.flush();
  if (std::cout) return true;
  // Kept before the message is built, since later calls may change errno; 0 leaves the reason out.
  const int err = errno;
  printError(std::string("cannot write to standard output") +
             (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  return false;
}

}  // namespace dravik
