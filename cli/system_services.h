// What the command line needs of the operating system beyond the storage interface: its
// arguments, the terminal, the interrupt key, and device identity of paths.
#pragma once

#include <string>
#include <vector>

namespace orvane::cli {

// The arguments after the program's name, in UTF-8 as the rest of the program holds text.
// On Windows they are taken from the wide command line: the `argv` of main() is in the ANSI
// code page, which cannot hold every folder name.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP: the terminal closed), and on Windows
// the console's Ctrl-C, Ctrl-Break, close, logoff and shutdown events, only count; the main
// thread polls the count and cancels (a second interrupt while it waits for the card quits
// without waiting).
void InstallInterruptHandler();
bool InterruptRequested();
int InterruptCount();

// Reads one line from standard input; false at the end of input or on an interrupt.
bool ReadAnswerLine(std::string* line);

// True when both paths name the same device or file (after symbolic links), compared by
// the device number of a device node and by identity otherwise.
bool SameDevice(const std::string& a, const std::string& b);

// True when the process runs with administrator (root) rights.
bool HasAdministratorRights();

}  // namespace orvane::cli
