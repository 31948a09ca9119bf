// The one display of a command that runs several cards' jobs. On a terminal: a block with
// a line per card (its card, percent, phase, speed and time left, then its result), redrawn
// each second, with what the jobs say printed above it. When standard error is no terminal:
// each card's line every few seconds and its result at once, for a log. With JSON output
// or quiet: only what the jobs say on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/card_job_state.h"
#include "cli/progress_line.h"

namespace orvane::cli {

// A card's line: its label, then its progress or its result.
std::string CardLine(const CardJobState& card);

// `text` cut to `columns` terminal columns (a wide character counts two), whole characters.
std::string FitToColumns(const std::string& text, int columns);

class CardJobsView {
 public:
  // `view` as ProgressViewOf gives it for the command.
  CardJobsView(ProgressView view, const std::vector<CardJobState>& cards);

  // What job `job` wrote on standard error, as a line of its own naming the card.
  void Said(size_t job, const std::string& line);
  // Call often: shows the progress once a second (a log's lines every few seconds).
  void Update();
  // A job ended: its result is shown at once.
  void Ended();
  // Whether each card's result stays shown (the terminal's block) when the jobs are over.
  bool ShowsResults() const;
  // Leaves the block as it stands, every card's last line shown.
  void Finish();

 private:
  void EraseBlock();
  void DrawBlock();

  ProgressView view_;
  const std::vector<CardJobState>& cards_;
  std::chrono::steady_clock::time_point last_draw_;
  std::chrono::steady_clock::time_point last_plain_;
  size_t drawn_lines_ = 0;  // lines of the block on the terminal now
};

}  // namespace orvane::cli
