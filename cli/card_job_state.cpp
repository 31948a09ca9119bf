#include "cli/card_job_state.h"

#include "cli/transfer_report.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

template <typename T>
T Field(const nlohmann::json& object, const char* name, T otherwise) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return otherwise;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return otherwise;
  }
}

}  // namespace

bool TakeJobObject(const std::string& line, CardJobState* card, nlohmann::json* object) {
  nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return false;
  const std::string type = Field<std::string>(parsed, "type", "");
  if (type == "plan") {
    card->verify_each_block = Field<bool>(parsed, "verify", false);
  } else if (type == "progress") {
    card->phase = Field<std::string>(parsed, "phase", card->phase);
    card->done = Field<uint64_t>(parsed, "bytes_done", card->done);
    card->total = Field<uint64_t>(parsed, "bytes_total", card->total);
    const auto rate = parsed.find("bytes_per_second");
    card->bytes_per_second.reset();
    if (rate != parsed.end() && rate->is_number()) card->bytes_per_second = rate->get<double>();
  } else if (type == "result") {
    card->status = Field<std::string>(parsed, "status", "");
    card->message = Field<std::string>(parsed, "message", "");
    card->elapsed_ms = Field<uint64_t>(parsed, "elapsed_ms", 0);
    card->sha256 = Field<std::string>(parsed, "sha256", "");
    card->exit_code = Field<int>(parsed, "exit_code", ExitFailed);
    card->card_incomplete = Field<bool>(parsed, "card_incomplete", false);
  }
  *object = std::move(parsed);
  return true;
}

void MarkUntold(CardJobState* card) {
  // Its progress comes only once its transfer runs: a recovery's card is written by then.
  card->card_incomplete = !card->phase.empty();
}

void EndJob(int exit_code, CardJobState* card) {
  card->ended = true;
  // The process's own code is the last word: a result object followed by a crash, or an
  // end with no result at all, is not the success it may have said.
  const bool told = !card->status.empty() && exit_code == card->exit_code;
  if (told) return;
  MarkUntold(card);
  card->exit_code = exit_code == ExitSuccess ? ExitFailed : exit_code;
  card->status = ResultStatus(card->exit_code);
  card->message = FormatText(LoadText(IDS_CARD_NO_RESULT).c_str(), exit_code);
}

}  // namespace orvane::cli
