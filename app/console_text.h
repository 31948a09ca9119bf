// Text for the person who started the program from a command line: the answers to --help,
// --version and a wrong option, and why a second start ends. Linux writes to the standard
// streams. A Windows window program has no console of its own: the text goes to the
// standard handle it was given (a redirection), else to the console of the program that
// started it (AttachConsole), else into a message box.
#pragma once

#include <string>

namespace orvane {

// Writes `text` (UTF-8) whole to the standard error stream when `error_stream`, else to the
// standard output. Nothing is reported back: there is nowhere else to say it.
void WriteConsoleText(const std::string& text, bool error_stream);

}  // namespace orvane
