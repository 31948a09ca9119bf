// The program's entry point with the Qt window.
#include <QApplication>
#include <string>
#include <vector>

#include "app/command_line_answer.h"
#include "app/console_text.h"
#include "app/kestrel_app.h"
#include "app/program_options.h"
#include "framework/qt/qt_platform.h"

namespace {

// A copy started through pkexec learns the desktop session from its options (pkexec keeps
// only the display, XAUTHORITY and the language settings). Qt reads these variables while
// the application object is made, so they are set first. A value that is not valid is never
// set: the application object reports the options' error once the window system is up.
void TakeSessionFromOptions(int argc, char** argv) {
  const orvane::ProgramOptions options =
      orvane::SplitProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) return;
  if (!options.qt_platform.empty()) qputenv("QT_QPA_PLATFORM", options.qt_platform.c_str());
  if (!options.wayland_display.empty()) {
    qputenv("WAYLAND_DISPLAY", options.wayland_display.c_str());
  }
  if (!options.xdg_runtime_dir.empty()) qputenv("XDG_RUNTIME_DIR", options.xdg_runtime_dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Help, the version and a wrong option are answered before the window system is reached:
  // they need no display and no rights.
  const orvane::CommandLineAnswer answer =
      orvane::AnswerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (answer.answered) {
    orvane::WriteConsoleText(answer.text, answer.to_error_stream);
    return answer.exit_code;
  }
  TakeSessionFromOptions(argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setDesktopFileName(QStringLiteral("orvane"));
  // The last window closing must not end the program: the application object decides.
  QApplication::setQuitOnLastWindowClosed(false);

  orvane::fw::qt::QtPlatform platform;
  orvane::fw::SetPlatform(&platform);

  // QApplication takes its own options out of argv; none is left after the answer above,
  // which refuses every option this program does not know.
  std::vector<std::string> args;
  for (const QString& arg : QApplication::arguments().mid(1)) args.push_back(arg.toStdString());
  orvane::CKestrelApp app(std::move(args));
  app.InitInstance();
  orvane::fw::SetPlatform(nullptr);
  return app.ExitCode();
}
