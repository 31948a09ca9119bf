// The program's entry point with the Qt window.
#include <QApplication>
#include <string>
#include <vector>

#include "app/kestrel_app.h"
#include "framework/qt/qt_platform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setDesktopFileName(QStringLiteral("orvane"));
  // The last window closing must not end the program: the application object decides.
  QApplication::setQuitOnLastWindowClosed(false);

  orvane::fw::qt::QtPlatform platform;
  orvane::fw::SetPlatform(&platform);

  // QApplication has taken its own options out of argv.
  std::vector<std::string> args;
  for (const QString& arg : QApplication::arguments().mid(1)) args.push_back(arg.toStdString());
  orvane::CKestrelApp app(std::move(args));
  app.InitInstance();
  orvane::fw::SetPlatform(nullptr);
  return 0;
}
