// The program's entry point with the native Win32 window.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/cancel_event_win32.h"
#include "app/command_line_answer.h"
#include "app/console_text.h"
#include "app/kestrel_app.h"
#include "framework/win32/win32_platform.h"
#include "storage/win32/win32_text.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The arguments as the system splits them (blanks separate, double quotes group), in
  // UTF-8, without the program name.
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(orvane::Utf8(argv[i]));
    LocalFree(argv);
  }

  // Help, the version and a wrong option are answered before anything else is made.
  const orvane::CommandLineAnswer answer = orvane::AnswerCommandLine(args);
  if (answer.answered) {
    orvane::WriteConsoleText(answer.text, answer.to_error_stream);
    return answer.exit_code;
  }

  orvane::PublishCancelEvent();
  orvane::fw::win32::Win32Platform platform(instance);
  orvane::fw::SetPlatform(&platform);
  orvane::CKestrelApp app(std::move(args));
  app.InitInstance();
  orvane::fw::SetPlatform(nullptr);
  return app.ExitCode();
}
