// Risk: a second start in another desktop session (another display, root's window on
// another display included) is stopped by a copy it cannot reach and ends in silence with
// status 0, or one in the same session opens a second window; --help or --version needs a
// display or opens a window, a mistyped option runs the window; the file chooser of a
// backup's image is titled "Open", starts at "/" and cuts its date column; a box's caption
// is cut ("Orvane Backup & Reco...").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/kestrel_app.h"
#include "framework/qt/qt_file_chooser.h"
#include "framework/qt/qt_message_box.h"
#include "qt/qt_window_fixture.h"
#include "resources/strings/string_table.h"

namespace orvane {
namespace {

class QtShellTest : public testing::QtWindowFixture<> {
 protected:
  // The session variables a marker is keyed by, restored after the test.
  void SetUp() override {
    testing::QtWindowFixture<>::SetUp();
    for (const char* name : kSessionVariables) saved_[name] = qgetenv(name);
  }
  void TearDown() override {
    for (const char* name : kSessionVariables) {
      if (saved_[name].isNull()) {
        qunsetenv(name);
      } else {
        qputenv(name, saved_[name]);
      }
    }
    testing::QtWindowFixture<>::TearDown();
  }
  static void Session(const QString& runtime_dir, const char* display, const char* wayland) {
    qputenv("XDG_RUNTIME_DIR", runtime_dir.toUtf8());
    qputenv("DISPLAY", display);
    if (wayland) {
      qputenv("WAYLAND_DISPLAY", wayland);
    } else {
      qunsetenv("WAYLAND_DISPLAY");
    }
  }
  // The program itself, in a process of its own with the given environment changes.
  static QProcess* Program(QProcess* process, const QStringList& args,
                           const std::map<QString, QString>& set, const QStringList& unset = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : set) env.insert(name, value);
    for (const QString& name : unset) env.remove(name);
    process->setProcessEnvironment(env);
    process->start(ORVANE_BINARY, args);
    return process;
  }
  static bool Ends(QProcess& process) {
    const bool ended =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
      process.kill();
      process.waitForFinished(5000);
    }
    return ended;
  }

  static constexpr const char* kSessionVariables[] = {"XDG_RUNTIME_DIR", "DISPLAY",
                                                      "WAYLAND_DISPLAY", "PKEXEC_UID", "SUDO_UID"};
  std::map<std::string, QByteArray> saved_;
};

std::unique_ptr<fw::InstanceMarker> Marker(fw::qt::QtPlatform& platform, bool* already) {
  std::string error;
  auto marker = platform.CreateInstanceMarker(kInstanceMarkerName, already, &error);
  EXPECT_NE(marker, nullptr) << error;
  return marker;
}

TEST_F(QtShellTest, MarkersCollideInTheSameSessionOnlyAndLieInItsRuntimeFolder) {
  QTemporaryDir run_a, run_b;
  ASSERT_TRUE(run_a.isValid() && run_b.isValid());
  qunsetenv("PKEXEC_UID");
  qunsetenv("SUDO_UID");
  bool already = true;
  Session(run_a.path(), ":7", nullptr);
  auto first = Marker(platform_, &already);
  ASSERT_FALSE(already);
  EXPECT_TRUE(QFile::exists(run_a.filePath("KESTREL_EXECUTE_MUTEX_-x11-_7.lock")));
  EXPECT_TRUE(QFile::exists(run_a.filePath("KESTREL_EXECUTE_MUTEX_-x11-_7.socket")));

  const struct {
    const char* name;
    QString runtime_dir;
    const char* display;
    const char* wayland;
    bool collides;
  } cases[] = {
      {"same session", run_a.path(), ":7", nullptr, true},
      {"same display, its screen 0", run_a.path(), ":7.0", nullptr, true},
      {"another display", run_a.path(), ":8", nullptr, false},
      {"a Wayland display", run_a.path(), ":7", "wayland-7", false},
      {"another runtime folder", run_b.path(), ":7", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session(c.runtime_dir, c.display, c.wayland);
    auto other = Marker(platform_, &already);
    EXPECT_EQ(already, c.collides);
  }
  // Once the first copy has ended, the next start in its session holds the marker itself.
  first.reset();
  Session(run_a.path(), ":7", nullptr);
  auto next = Marker(platform_, &already);
  EXPECT_FALSE(already);
}

// The window program answers these from the command line alone: no display is needed (none
// is given), nothing opens, nothing asks for rights.
TEST_F(QtShellTest, HelpVersionAndUnknownOptionsAnswerWithoutADisplay) {
  const struct {
    QStringList args;
    int exit_code;
    const char* out;  // what stdout starts with ("" for nothing)
    const char* err;  // what stderr starts with
  } cases[] = {
      {{"--help"}, 0, "Usage: orvane [--demo | --simulate DIR]", ""},
      {{"MODE=ALL", "--help"}, 0, "Usage: orvane", ""},
      {{"--version"}, 0, "orvane 1.", ""},
      {{"--bogus"}, 2, "", "orvane: unknown option --bogus\nUsage: orvane"},
      {{"-x", "SIZE=512"}, 2, "", "orvane: unknown option -x\nUsage: orvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess process;
    Program(&process, c.args, {{"LANG", "C"}, {"LC_ALL", "C"}},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(Ends(process));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exit_code);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
    if (!*c.out) EXPECT_TRUE(out.isEmpty());
    if (!*c.err) EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  }
}

// The first copy holds the marker of the session but cannot be reached (its socket is
// gone): the second start says so and fails, instead of ending as if it had raised it.
TEST_F(QtShellTest, SecondStartThatCannotReachTheFirstSaysSoAndFails) {
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  Session(run.path(), ":5", nullptr);
  bool already = true;
  auto first = Marker(platform_, &already);
  ASSERT_FALSE(already);
  ASSERT_TRUE(QFile::remove(run.filePath("KESTREL_EXECUTE_MUTEX_-x11-_5.socket")));

  QProcess second;
  Program(&second, {"--demo"},
          {{"XDG_RUNTIME_DIR", run.path()},
           {"DISPLAY", ":5"},
           {"QT_QPA_PLATFORM", "offscreen"},
           {"LANG", "C"},
           {"LC_ALL", "C"}},
          {"WAYLAND_DISPLAY", "PKEXEC_UID", "SUDO_UID", "LANGUAGE"});
  ASSERT_TRUE(second.waitForStarted(5000));
  ASSERT_TRUE(Ends(second)) << "the second copy did not end";
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(second.readAllStandardError().toStdString(),
            "Orvane Backup & Recovery is already running in this desktop session, but its "
            "window could not be brought to the front.\n");
}

// A backup's image is chosen in a chooser titled "Save" (its accept button too), in the
// user's language, that starts in the folder of the file name field, or in the home folder
// when that folder is not there.
TEST_F(QtShellTest, ChooserOfTheImageSaysSaveAndStartsInTheFieldsFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const struct {
    std::string start_path;
    QString start;
  } starts[] = {
      {folder.filePath("Drive.bin").toStdString(), folder.path()},
      {folder.path().toStdString() + "/missing/Drive.bin", QDir::homePath()},
      {"", QDir::homePath()},
  };
  for (Language language : {Language::English, Language::Japanese}) {
    SetLanguage(language);
    for (const auto& s : starts) {
      SCOPED_TRACE(s.start_path);
      fw::FileDialogRequest request;
      request.purpose = fw::FileDialogPurpose::Save;
      request.start_path = s.start_path;
      request.initial_name = "*.bin";
      auto chooser = fw::qt::MakeFileChooser(request, nullptr);
      const QString save = language == Language::English ? "Save" : "保存";
      EXPECT_EQ(chooser->windowTitle(), save);
      EXPECT_EQ(chooser->labelText(QFileDialog::Accept), save);
      EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(s.start).canonicalPath());
    }
    fw::FileDialogRequest open;
    open.purpose = fw::FileDialogPurpose::Open;
    EXPECT_EQ(fw::qt::MakeFileChooser(open, nullptr)->windowTitle(),
              language == Language::English ? "Open" : "開く");
  }
  SetLanguage(UserInterfaceLanguage());
}

// Every column of the chooser's detail list shows its text whole, and the list shows every
// column within its width: the size and the date of a file are never cut.
TEST_F(QtShellTest, ChooserShowsItsColumnsWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile file(folder.filePath("card-with-a-rather-long-name-for-the-list.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(123456, 'x'));
  file.close();

  fw::FileDialogRequest request;
  request.purpose = fw::FileDialogPurpose::Save;
  request.start_path = folder.filePath("Drive.bin").toStdString();
  request.initial_name = "*.bin";
  request.filters = {{"all( *.* )", "*.*"}};
  auto chooser = fw::qt::MakeFileChooser(request, nullptr);
  chooser->setOption(QFileDialog::DontUseNativeDialog);
  chooser->setViewMode(QFileDialog::Detail);
  auto* details = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(details, nullptr);
  // Sizes an earlier run left: the toolkit keeps the chooser's column widths in its settings
  // and gives them back, and a window manager may give back a small window.
  details->header()->resizeSection(3, 24);
  chooser->resize(320, 240);
  chooser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QModelIndex root = details->rootIndex();
        return details->model()->rowCount(root) > 0 &&
               !details->model()->index(0, 3, root).data().toString().isEmpty();
      },
      10000))
      << "the folder was not listed";
  QCoreApplication::processEvents();
  const QHeaderView* header = details->header();
  const QModelIndex root = details->rootIndex();
  const QFontMetrics metrics(details->font());
  for (int column = 1; column < header->count(); ++column) {
    SCOPED_TRACE(column);
    const QString text = details->model()->index(0, column, root).data().toString();
    EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text)) << text.toStdString();
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
              details->viewport()->width());
  }
  chooser->hide();
}

// The caption "Orvane Backup & Recovery" above a short question: the box is as wide as the
// whole caption in a bold title font, with room for a frame's icon and buttons beside it.
TEST_F(QtShellTest, BoxIsWideEnoughForItsWholeCaption) {
  for (const char* caption : {"Orvane Backup & Recovery", "Message",
                              "Orvane Backup & Recovery: a longer caption than the text"}) {
    SCOPED_TRACE(caption);
    auto box = fw::qt::MakeMessageBox("Create?", caption, fw::kBoxYesNo | fw::kBoxIconInformation,
                                      nullptr);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QFont title = box->font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    EXPECT_GE(box->width(), metrics.horizontalAdvance(caption) + 4 * metrics.height());
    box->hide();
  }
}

}  // namespace
}  // namespace orvane
