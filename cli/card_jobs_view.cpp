/*
 * Writes the state of the cards' jobs to standard error, either as a block redrawn in place or as
 * plain lines for a log. The view holds only a reference to the cards, so their vector must
 * outlive it, and a redraw shows whatever the caller has put there by then. The block relies on
 * drawn_lines_ matching what stands on the terminal: text printed in between must go through Said,
 * which erases the block first and draws it again below.
 */
#include "cli/card_jobs_view.h"

#include <cstdio>

#include "cli/system_services.h"
#include "commands/progress_text.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

std::string ResultWord(const std::string& status) {
  if (status == "success") return LoadText(IDS_CARD_SUCCESS);
  if (status == "refused") return LoadText(IDS_CARD_REFUSED);
  if (status == "interrupted") return LoadText(IDS_CARD_INTERRUPTED);
  return LoadText(IDS_CARD_FAILED);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The columns a character takes: two for the wide scripts (CJK, full-width forms).
int ColumnsOf(uint32_t code) {
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

void PrintLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string CardLine(const CardJobState& card) {
  std::string line = card.label + "  ";
  if (card.ended) {
    line += ResultWord(card.status);
    // A card that ended without its job being started has no elapsed time to show.
    if (card.running) {
      std::string elapsed = FormatElapsedTime(static_cast<uint32_t>(card.elapsed_ms));
      while (!elapsed.empty() && elapsed.back() == ' ') elapsed.pop_back();
      line += "  " + elapsed;
    }
    // The first line only: a line break inside a message would give the card more rows than the
    // one DrawBlock counts.
    if (card.status != "success" && !card.message.empty()) line += ": " + FirstLine(card.message);
    return line;
  }
  if (card.phase.empty()) return line + LoadText(IDS_CARD_STARTING);
  char percent[8];
  // The counts are unsigned: without this test, done beyond total would wrap to a huge remainder.
  const uint64_t remaining = card.total > card.done ? card.total - card.done : 0;
  std::snprintf(percent, sizeof percent, "%3d%%  ", ProgressPercent(card.total, remaining));
  return line + percent +
         ProgressStatusText(StatusTextOfPhase(card.phase), card.bytes_per_second, remaining,
                            card.verify_each_block && card.phase != "verify");
}

std::string FitToColumns(const std::string& text, int columns) {
  int used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits. For E4 B8 AD the length is 3 and the mask 0x0F,
    // leaving 4; the two following bytes add six bits each and give 0x4E2D, a wide character.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const int width = ColumnsOf(code);
    // A wide character that would straddle the limit is left out whole: with 5 columns, two
    // letters and two wide characters keep 4 columns, since the last would need a sixth.
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return text.substr(0, std::min(i, text.size()));
}

// Falls back to plain lines where the block could not be erased. last_plain_ copies last_draw_,
// which must therefore stay declared before it.
CardJobsView::CardJobsView(ProgressView view, const std::vector<CardJobState>& cards)
    : view_(view == ProgressView::TerminalLine && !TerminalTakesCursorMoves()
                ? ProgressView::PlainLines
                : view),
      cards_(cards),
      last_draw_(std::chrono::steady_clock::now()),
      last_plain_(last_draw_) {
  if (view_ == ProgressView::TerminalLine) DrawBlock();
}

// Outside the terminal view, EraseBlock and DrawBlock leave the output alone, and only the line
// itself is printed.
void CardJobsView::Said(size_t job, const std::string& line) {
  EraseBlock();
  PrintLine(cards_[job].label + ": " + line);
  DrawBlock();
  std::fflush(stderr);
}

void CardJobsView::Update() {
  const auto now = std::chrono::steady_clock::now();
  if (view_ == ProgressView::TerminalLine) {
    if (now - last_draw_ < std::chrono::seconds(1)) return;
    last_draw_ = now;
    EraseBlock();
    DrawBlock();
    return;
  }
  if (view_ != ProgressView::PlainLines ||
      now - last_plain_ < std::chrono::milliseconds(kPlainLineMilliseconds)) {
    return;
  }
  last_plain_ = now;
  for (const CardJobState& card : cards_) {
    if (card.running && !card.ended) PrintLine(CardLine(card));
  }
  std::fflush(stderr);
}

// Redraws at once, without waiting for the second that Update keeps between redraws.
void CardJobsView::Ended() {
  if (view_ == ProgressView::TerminalLine) {
    EraseBlock();
    DrawBlock();
  }
  // A log has the job's own last line already, and the summary's line for every card.
  std::fflush(stderr);
}

bool CardJobsView::ShowsResults() const { return view_ == ProgressView::TerminalLine; }

void CardJobsView::Finish() {
  EraseBlock();
  DrawBlock();
  // With the count at zero a later EraseBlock does nothing, so the final block is not wiped.
  drawn_lines_ = 0;  // the block stays on the terminal as it was drawn last
  std::fflush(stderr);
}

void CardJobsView::EraseBlock() {
  // Needed because terminals commonly take a cursor-up of 0 as 1, which would clear a line that is
  // not the block's.
  if (drawn_lines_ == 0) return;
  // Up to the block's first line, and everything from there down cleared.
  std::fprintf(stderr, "\x1b[%zuA\r\x1b[J", drawn_lines_);
  drawn_lines_ = 0;
}

// Adds to drawn_lines_ rather than setting it, so a block already on the terminal must be erased
// before this is called.
void CardJobsView::DrawBlock() {
  if (view_ != ProgressView::TerminalLine) return;
  // One column short of the width: a line that fills it would wrap on some terminals and
  // the block would no longer be where it is erased.
  const int columns = TerminalColumns() - 1;
  for (const CardJobState& card : cards_) {
    if (!card.running) continue;
    PrintLine(FitToColumns(CardLine(card), columns));
    ++drawn_lines_;
  }
  std::fflush(stderr);
}

}  // namespace orvane::cli
