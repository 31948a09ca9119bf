/*
 * Writes the text to the chosen standard stream and flushes it at once.
 */
#include <cstdio>

#include "app/console_text.h"

namespace orvane {

void WriteConsoleText(const std::string& text, bool error_stream) {
  std::FILE* stream = error_stream ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace orvane
