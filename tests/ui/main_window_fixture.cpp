/*
 * Runs the real main window through whole modal sessions on a headless platform and simulated
 * cards, so that a test supplies only a script and its queued box answers. SetUp points
 * process-wide hooks (platform, worker message boxes, std::cout) at the fixture's own members, and
 * TearDown takes them back before those members die. A test installs its cards before it runs a
 * window. Within the script nothing ticks by itself: RunToEnd and RunCancelToEnd fire the window's
 * timers by hand until the worker's end has been handled.
 */
#include "ui/main_window_fixture.h"

#include <chrono>
#include <iostream>

#include "app/command_line.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"

namespace orvane::testing {

std::string TwoCardManifest(uint64_t card_size, const std::string& extra) {
  const std::string size = std::to_string(card_size);
  return "current-directory C:\\Work\n"
         "disk 0 file=system.img size=67108864\n"
         "volume C disk=0 type=fixed root=drive-c\n"
         "disk 1 file=card.img size=" + size + " removable=yes ejectable=yes\n"
         "volume E disk=1 type=removable root=drive-e\n"
         "disk 2 file=blank.img size=" + size + " removable=yes ejectable=yes\n" + extra;
}

void MainWindowTest::SetUp() {
  ResetTransferState();
  SetLanguage(Language::English);
  fw::SetPlatform(&platform_);
  SetWorkerMessageBox([this](const std::string& text, const std::string& caption) {
    platform_.PostWorkerMessageBox(text, caption);
  });
  saved_cout_ = std::cout.rdbuf(diagnostics_.rdbuf());
}

void MainWindowTest::TearDown() {
  ResetTransferState();
  // diagnostics_ dies with the fixture, so std::cout must have its own buffer back before then.
  std::cout.rdbuf(saved_cout_);
  // The handler set in SetUp captures this and must not outlive the test.
  SetWorkerMessageBox(nullptr);
  cards_.reset();
  fw::SetPlatform(nullptr);
  StartArgument.clear();
  SetLanguage(UserInterfaceLanguage());
}

void MainWindowTest::Install(const std::string& manifest, bool pattern_disk1) {
  cards_.reset();  // its destructor uninstalls the storage
  // Assigning without the reset above would build the new cards first and destroy the old ones
  // after, and that destructor would uninstall the storage just put in place.
  cards_ = std::make_unique<SimulatedCards>(manifest);
  // Without the pattern, source_ keeps whatever an earlier Install left in it.
  if (pattern_disk1) {
    const uint64_t size = cards_->FileSize("card.img");
    source_ = PatternBytes(size, 7);
    cards_->WriteFile("card.img", 0, source_);
  }
}

void MainWindowTest::RunWindow(const std::string& argument,
                               std::function<void(fw::HeadlessWindow&)> script, bool cfast) {
  // Each run starts as a fresh program would.
  ResetTransferState();
  StartArgument = argument;
  platform_.OnDialog(IDD_KESTREL_SELECT, [cfast](fw::HeadlessWindow& w) {
    if (!cfast) w.Click(IDC_SELECT_SD);
    w.Click(IDC_SELECT_OK);
  });
  if (cfast) {
    platform_.OnDialog(IDD_KESTREL_ATTENTION,
                       [](fw::HeadlessWindow& w) { w.Click(IDC_ATTENTION_OK); });
  }
  platform_.OnDialog(IDD_KESTREL_DIALOG, [script](fw::HeadlessWindow& w) {
    // A failed ASSERT in the script returns from the script only, so the exit click below still
    // follows.
    script(w);
    if (!w.Ended()) w.Click(IDC_EXIT_BUTTON);
  });
  CKestrelDlg dialog;
  dialog.DoModal();
}

int MainWindowTest::ItemOfDisk(const fw::HeadlessWindow& w, int disk) {
  const std::vector<std::string> items = w.ComboItems(IDC_DRIVE_LIST);
  // The closing parenthesis keeps disk 1 from matching "(Disk 10)".
  const std::string tag = "(Disk " + std::to_string(disk) + ")";
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].find(tag) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

void MainWindowTest::RunToEnd(fw::HeadlessWindow& w, int timer_id) {
  // A tick that finds the counter at zero ends the operation once the worker has ended;
  // until then the timer keeps ticking.
  const bool ended = WaitUntil([&] {
    if (!w.FireTimer(timer_id)) return true;
    std::string digits = "0";  // an empty percentage reads as 0
    // "50" becomes "050", which std::stoi reads in base 10 as 50; an empty text alone would make
    // it throw.
    digits += w.ItemText(IDC_PERCENT);
    percents_.push_back(std::stoi(digits));
    // Checked after the percentage is recorded, so the value shown by the ending tick is kept too.
    return !w.TimerRunning(timer_id);
  }, std::chrono::minutes(2));
  EXPECT_TRUE(ended) << "the worker did not end";
  EXPECT_FALSE(w.TimerRunning(timer_id)) << "the end did not stop the timer";
}

// Ended is tested before the tick, so a closed window gets none, and again after it, since that
// tick may be the one that closes it. A missing timer also stops the wait, which is why the result
// is judged by Ended alone.
void MainWindowTest::RunCancelToEnd(fw::HeadlessWindow& w) {
  // Until the window closes, the cancel timer must be there to close it.
  WaitUntil([&] { return w.Ended() || !w.FireTimer(CancelTimer) || w.Ended(); });
  EXPECT_TRUE(w.Ended()) << "the cancel did not close the window";
}

std::vector<std::string> MainWindowTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const fw::MessageBoxRecord& box : platform_.boxes) texts.push_back(box.text);
  return texts;
}

}  // namespace orvane::testing
