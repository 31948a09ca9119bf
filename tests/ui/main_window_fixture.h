// The main window run as a user runs it, on the headless framework and simulated cards:
// the card kind chosen, a script acting on the ready window, the exit button at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/headless/headless_platform.h"
#include "support/simulated_cards.h"

namespace orvane::testing {

// A system disk C: (the current directory C:\Work) and two cards of `card_size` bytes: disk
// 1 with volume E and a pattern over all of it, disk 2 without a volume and blank.
std::string TwoCardManifest(uint64_t card_size, const std::string& extra = "");

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs the simulated cards of `manifest`, and with `pattern_disk1` fills card.img.
  void Install(const std::string& manifest, bool pattern_disk1 = true);

  // Runs the program's main window with start-up argument `argument` (SD card chosen
  // unless `cfast`) and `script` acting on it; the exit button is clicked after the script
  // unless the window has ended. Message box answers are queued on platform_.
  void RunWindow(const std::string& argument, std::function<void(fw::HeadlessWindow&)> script,
                 bool cfast = false);

  // The index of the drive list item of disk `disk`, -1 when it is not listed.
  static int ItemOfDisk(const fw::HeadlessWindow& w, int disk);

  // Lets the running operation's timer tick, as the window would once a second, until the
  // worker's counter reaches zero and the end has been handled. Records every percentage
  // the window showed.
  void RunToEnd(fw::HeadlessWindow& w, int timer_id);

  // After Exit was answered Yes: lets the cancel timer tick until the window has closed.
  void RunCancelToEnd(fw::HeadlessWindow& w);

  // The texts of the boxes shown so far, in order.
  std::vector<std::string> BoxTexts() const;

  fw::HeadlessPlatform platform_;
  std::unique_ptr<SimulatedCards> cards_;
  std::vector<uint8_t> source_;  // the bytes of disk 1
  std::vector<int> percents_;    // percentages shown by RunToEnd, in order
  std::ostringstream diagnostics_;  // what the safe removal printed

 private:
  std::streambuf* saved_cout_ = nullptr;
};

}  // namespace orvane::testing
