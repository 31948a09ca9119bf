/*
 * Decides from the arguments alone whether the program answers in text and ends.
 * SplitProgramOptions does the parsing, and the branches after it stand in order of precedence.
 * When none applies, the default answer lets the window run.
 */
#include "app/command_line_answer.h"

#include "app/program_options.h"
#include "app/version.h"
#include "resources/strings/string_table.h"

namespace orvane {

std::string ProgramVersionLine() { return std::string("orvane ") + kProgramVersion + "\n"; }

CommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args) {
  const ProgramOptions options = SplitProgramOptions(args);
  CommandLineAnswer answer;
  const std::string usage = LoadText(IDS_WINDOW_USAGE) + "\n";
  if (!options.unknown_option.empty()) {
    answer.answered = true;
    answer.exit_code = kExitUsage;
    answer.to_error_stream = true;
    // The usage already ends with a line break, so only the message needs one added.
    answer.text =
        FormatText(LoadText(IDS_WINDOW_UNKNOWN_OPTION).c_str(), options.unknown_option.c_str()) +
        "\n" + usage;
  } else if (options.help) {
    answer.answered = true;
    answer.text = usage + "\n" + LoadText(IDS_WINDOW_HELP) + "\n";
  } else if (options.version) {
    answer.answered = true;
    answer.text = ProgramVersionLine();
  }
  return answer;
}

}  // namespace orvane
