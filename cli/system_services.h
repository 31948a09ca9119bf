// What the command line needs of the operating system beyond the storage interface: its
// arguments, the terminal and the interrupt key.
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
// The width of the terminal standard error shows on, in columns; 80 when it cannot be told.
int TerminalColumns();
// Whether the terminal of standard error moves its cursor on the standard escape sequences
// (turned on where the console must be asked to).
bool TerminalTakesCursorMoves();

// Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP: the terminal closed), and on Windows
// the console's Ctrl-C, Ctrl-Break, close, logoff and shutdown events, only count; the main
// thread polls the count and cancels (a second interrupt while it waits for the card quits
// without waiting).
void InstallInterruptHandler();
bool InterruptRequested();
int InterruptCount();

// For a card's job (cli/child_process.h): a thread of its own waits for the end of standard
// input, the pipe of the command that started the job, which ends only when that command
// has ended, however it ended. Its end counts as one interrupt, as the command would have
// passed Ctrl-C on, unless one was counted already: the job ends as on Ctrl-C (a backup's
// partial image deleted, a recovery's card left without its first MiB), never quitting
// without waiting for its card.
void InterruptWhenInputEnds();

// Reads one line from standard input; false at the end of input or on an interrupt.
bool ReadAnswerLine(std::string* line);

}  // namespace orvane::cli
