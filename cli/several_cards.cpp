// A backup or restore that names several cards. Each card's job runs in a child orvane-cli
// of its own: the engine's transfer state is one operation's, and a process per card keeps
// one card's fault (or a pulled card) from reaching another's. The parent refuses the whole
// command before any card is touched when the cards cannot go together; then it lets every
// job check its card (a dry run), asks once, starts the jobs that may run, shows them in
// one display, passes Ctrl-C on to each, and ends with a summary and the highest exit code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "cli/card_job_arguments.h"
#include "cli/card_job_state.h"
#include "cli/card_jobs.h"
#include "cli/card_jobs_view.h"
#include "cli/child_process.h"
#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "cli/progress_line.h"
#include "cli/subcommands.h"
#include "cli/system_services.h"
#include "cli/transfer_report.h"
#include "commands/backup_steps.h"
#include "commands/disk_steps.h"
#include "commands/progress_text.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

constexpr std::chrono::milliseconds kLook(100);
// After a second interrupt every job quits without waiting for its card, which takes a
// moment; a job that is still there after this is stuck in the system and left to it.
constexpr std::chrono::milliseconds kQuitWait(3000);

bool IsBackup(const Options& options) { return options.subcommand == Subcommand::Backup; }

std::string Label(int disk_number, const std::string& device) {
  return FormatText(LoadText(IDS_CARD_LABEL).c_str(), disk_number, device.c_str());
}

// One image file however its path is spelt: "a.img", "./a.img" and a path through a
// symbolic link to its folder are the same file.
std::filesystem::path FileIdentity(const std::string& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : whole;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// Backups whose images go to one volume must fit there together, as one backup's image
// must fit alone (the whole card's size, compressed or not): each job checks its own image
// only, and the last of them would find the volume full halfway. Returns the exit code of
// the refusal (printed) or ExitSuccess.
int CheckRoomForImages(StorageSystem& storage, const std::vector<CardJobState>& cards,
                       const std::vector<DiskEntry>& disks) {
  struct Place {
    std::vector<std::string> labels;
    uint64_t needed = 0;
    std::string image;  // one of the images that go there
  };
  std::map<std::string, Place> places;
  for (size_t i = 0; i < cards.size(); ++i) {
    // Where the system cannot name the volume (tmpfs), images in one folder are counted
    // together.
    PathLocation location;
    const bool located = storage.LocatePath(cards[i].image, &location).ok();
    const std::string place = located && !location.volume.empty()
                                  ? "volume " + location.volume
                                  : FileIdentity(cards[i].image).parent_path().string();
    Place& p = places[place];
    p.labels.push_back(cards[i].label);
    p.needed += disks[i].size;
    p.image = cards[i].image;
  }
  for (const auto& [where, place] : places) {
    uint64_t free_bytes = 0;
    if (place.labels.size() < 2 || !storage.FreeSpace(place.image, &free_bytes).ok()) continue;
    if (free_bytes > place.needed) continue;
    const StepResult step = StepRefused(
        IDS_INSUFFICIENT_SPACE, LoadText(IDS_INSUFFICIENT_SPACE), BoxKind::Failure, false,
        FormatText(LoadText(IDS_REASON_FREE_SPACE_CARDS).c_str(), Joined(place.labels).c_str(),
                   GroupedNumber(free_bytes).c_str(), GroupedNumber(place.needed).c_str()));
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }
  return ExitSuccess;
}

// The cards as the command names them, each found among the offered disks, or the exit
// code of the first refusal of the whole command (printed): a disk that is not offered or
// is the system's, one disk named twice, two backups into one image file, backups whose
// images do not fit together, or an image that lies on one of the cards.
int FindCards(StorageSystem& storage, const Options& options, std::vector<CardJobState>* cards,
              std::vector<DiskEntry>* disks) {
  for (const CardTarget& target : options.cards) {
    DiskEntry disk;
    int code = CheckDiskNameStays(storage, options, target.disk);
    if (code == ExitSuccess) code = FindNamedDisk(storage, target.disk, &disk);
    if (code != ExitSuccess) return code;
    CardJobState card;
    card.target = target;
    card.disk_number = disk.number;
    // A disk named by its path beyond the list's numbers has no description: its path is
    // the name it was given.
    card.device = disk.description.device_path.empty() ? target.disk : disk.description.device_path;
    card.label = Label(disk.number, card.device);
    card.image = IsBackup(options) ? target.image : options.image;
    for (size_t i = 0; i < cards->size(); ++i) {
      if ((*cards)[i].disk_number == disk.number) {
        PrintError(FormatText(LoadText(IDS_CARDS_LISTED_TWICE).c_str(),
                              (*cards)[i].target.disk.c_str(), target.disk.c_str(),
                              card.label.c_str()));
        return ExitUsage;
      }
      if (IsBackup(options) && FileIdentity((*cards)[i].image) == FileIdentity(card.image)) {
        PrintError(FormatText(LoadText(IDS_CARDS_SAME_IMAGE).c_str(), (*cards)[i].label.c_str(),
                              card.label.c_str(), card.image.c_str()));
        return ExitUsage;
      }
    }
    cards->push_back(card);
    disks->push_back(disk);
  }
  if (IsBackup(options)) {
    const int code = CheckRoomForImages(storage, *cards, *disks);
    if (code != ExitSuccess) return code;
  }
  // Every image against every card: a backup's image on another card of the same command
  // would be written while that card is read.
  for (const DiskEntry& disk : *disks) {
    for (const CardJobState& card : *cards) {
      const StepResult step = CheckSameDrive(card.image, disk.number, disk.volumes);
      if (!step.ok()) {
        PrintStep(step);
        return ExitCodeBeforeWriting(step);
      }
    }
  }
  return ExitSuccess;
}

// A job's JSON object, on standard output with the card it is about ("card", a key no
// job's object has: a plan's "disk" is the job's own).
void PassOnObject(nlohmann::json object, const CardJobState& card) {
  object["card"] = card.device;
  PrintJsonLine(object);
}

// What a running job told on standard output: its JSON objects are taken in and passed on;
// anything else is shown as it said it.
void TakeOutputLine(const std::string& line, CardJobState* card, CardJobsView* view,
                    size_t job) {
  nlohmann::json object;
  if (TakeJobObject(line, card, &object)) {
    PassOnObject(object, *card);
  } else {
    view->Said(job, line);
  }
}

// Starts `card`'s job for `pass` as the next of `jobs`; a job that cannot be started is a
// failure of its card, ended already (false).
bool StartJob(const std::string& program, const Options& options, JobPass pass, CardJobs* jobs,
              CardJobState* card) {
  // The job names its card by the device found here: a number could name another disk by
  // the time the job looks (simulated disks keep their numbers).
  CardTarget target = card->target;
  if (options.simulate_dir.empty() && !card->device.empty()) target.disk = card->device;
  const Status started = jobs->Start(program, CardJobArguments(options, target, pass));
  if (started.ok()) return true;
  card->message = FormatText(LoadText(IDS_CARD_NOT_STARTED).c_str(), started.message().c_str());
  card->status = ResultStatus(ExitRefused);  // nothing was written
  card->exit_code = ExitRefused;
  card->ended = true;
  return false;
}

// What a card's check said: a refusal always (it is why the card is left out), the plan
// unless quiet; JSON objects for a refusal or a dry run, the real run's come with it. Each
// dry run's closing line is the whole command's to say.
void SayCheck(const Options& options, const std::vector<nlohmann::json>& objects, bool refused,
              const CardJobState& card) {
  if (refused || options.dry_run) {
    for (const nlohmann::json& object : objects) PassOnObject(object, card);
  }
  if (!refused && options.quiet && !options.dry_run) return;
  const std::string dry_run_done = LoadText(IDS_DRY_RUN_DONE);
  const std::string image_exists =
      FormatText(LoadText(IDS_DRY_RUN_IMAGE_EXISTS).c_str(), card.image.c_str());
  for (const std::string& line : card.said) {
    if (line == dry_run_done || (line == image_exists && !options.dry_run)) continue;
    std::fprintf(stderr, "%s: %s\n", card.label.c_str(), line.c_str());
  }
  if (refused && card.said.empty() && !card.message.empty()) {
    std::fprintf(stderr, "%s: %s\n", card.label.c_str(), card.message.c_str());
  }
}

// The card as it was before its check, waiting for its job (no status yet).
CardJobState ReadyToRun(const CardJobState& checked) {
  CardJobState card;
  card.target = checked.target;
  card.disk_number = checked.disk_number;
  card.device = checked.device;
  card.label = checked.label;
  card.image = checked.image;
  return card;
}

// Lets every card's job check its card and plan, nothing written. Returns ExitSuccess, or
// ExitInterrupted when the user interrupted meanwhile (the checks are stopped).
int CheckCards(const std::string& program, const Options& options,
               std::vector<CardJobState>* cards) {
  CardJobs jobs;
  for (CardJobState& card : *cards) StartJob(program, options, JobPass::Check, &jobs, &card);
  std::vector<std::vector<nlohmann::json>> objects(cards->size());
  bool interrupted = false;
  while (jobs.Running() > 0) {
    if (InterruptRequested() && !interrupted) {
      interrupted = true;
      jobs.InterruptAll();
    }
    JobEvent event;
    if (!jobs.Next(kLook, &event)) continue;
    CardJobState& card = (*cards)[event.job];
    switch (event.kind) {
      case JobEvent::Kind::OutputLine: {
        nlohmann::json object;
        if (TakeJobObject(event.text, &card, &object)) objects[event.job].push_back(object);
        break;
      }
      case JobEvent::Kind::ErrorLine:
        card.said.push_back(event.text);
        break;
      case JobEvent::Kind::Ended:
        EndJob(event.exit_code, &card);
        break;
    }
  }
  if (interrupted) return ExitInterrupted;

  // What each check said: a refusal always (it is why the card is left out), the plan
  // unless quiet. Each dry run's closing line is the whole command's to say.
  for (size_t i = 0; i < cards->size(); ++i) {
    CardJobState& card = (*cards)[i];
    const bool refused = card.status != "success";
    SayCheck(options, objects[i], refused, card);
    if (!refused) card = ReadyToRun(card);
  }
  std::fflush(stderr);
  return ExitSuccess;
}


// The one question of the whole command, for the cards that passed their checks.
int AskForCards(const Options& options, const std::vector<CardJobState>& cards,
                const std::vector<DiskEntry>& disks) {
  std::string question;
  std::vector<std::string> images;
  if (IsBackup(options)) {
    std::string lines;
    for (const CardJobState& card : cards) {
      if (!card.status.empty() || !ImageFileExists(card.image)) continue;
      images.push_back(card.image);
      lines += (lines.empty() ? "  " : "\n  ") + card.image;
    }
    if (images.empty()) return ExitSuccess;
    question = FormatText(LoadText(IDS_CARDS_OVERWRITE_QUESTION).c_str(), lines.c_str());
  } else {
    int count = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
      if (!cards[i].status.empty()) continue;
      ++count;
      if (!options.quiet || !options.yes) std::fprintf(stderr, "%s\n", DiskSummary(disks[i]).c_str());
    }
    question = FormatText(LoadText(IDS_CARDS_WRITE_QUESTION).c_str(), options.image.c_str(), count);
  }
  const Answer answer = Question(question, options);
  if (InterruptRequested()) {
    PrintNotice(LoadText(IDS_INTERRUPTED_NOTHING_WRITTEN));
    return ExitInterrupted;
  }
  switch (answer) {
    case Answer::Yes:
      return ExitSuccess;
    case Answer::No:
      return ExitRefused;
    case Answer::NotAsked:
      break;
  }
  std::fprintf(stderr, "%s\n", question.c_str());
  PrintError(IsBackup(options)
                 ? FormatText(LoadText(IDS_GIVE_YES_TO_OVERWRITE).c_str(), Joined(images).c_str())
                 : LoadText(IDS_GIVE_YES_TO_WRITE));
  return ExitRefused;
}

// A line every job says alike that the command has said once for all of them: how to quit
// without waiting, after an interrupt. (That each job waits for its card stays, by card.)
bool SaidForAll(const std::string& line) {
  const std::string waiting = LoadText(IDS_CANCELLING_WAIT_FOR_CARD);
  const size_t second_line = waiting.find('\n');
  return second_line != std::string::npos && line == waiting.substr(second_line + 1);
}

// The jobs of the cards that passed their checks, followed until every one has ended.
// Ctrl-C is passed on to each as it comes; once a second one has been passed on, the jobs
// that have not ended within kQuitWait are left to the system (returns false).
bool RunJobs(const std::string& program, const Options& options,
             std::vector<CardJobState>* cards, bool* results_shown) {
  CardJobs jobs;
  std::vector<size_t> card_of_job;
  for (size_t i = 0; i < cards->size(); ++i) {
    CardJobState& card = (*cards)[i];
    if (!card.status.empty()) continue;
    card_of_job.push_back(i);
    card.running = StartJob(program, options, JobPass::Run, &jobs, &card);
  }
  // The view knows the cards by their place among all of them.
  CardJobsView view(ProgressViewOf(options), *cards);
  *results_shown = view.ShowsResults();
  int passed_on = 0;
  std::chrono::steady_clock::time_point quit_at;
  while (jobs.Running() > 0) {
    const int interrupts = InterruptCount();
    for (; passed_on < interrupts; ++passed_on) {
      if (passed_on == 0) view.Say(LoadText(IDS_CARDS_CANCELLING));
      jobs.InterruptAll();
      if (passed_on == 1) quit_at = std::chrono::steady_clock::now() + kQuitWait;
    }
    if (passed_on >= 2 && std::chrono::steady_clock::now() > quit_at) {
      for (size_t i : card_of_job) {
        CardJobState& card = (*cards)[i];
        if (card.ended) continue;
        card.ended = true;
        card.status = "interrupted";
        card.exit_code = ExitInterrupted;
        card.message = LoadText(IDS_QUIT_WITHOUT_WAITING);
        MarkUntold(&card);
      }
      view.Finish();
      return false;
    }
    JobEvent event;
    if (jobs.Next(kLook, &event)) {
      const size_t i = card_of_job[event.job];
      CardJobState& card = (*cards)[i];
      switch (event.kind) {
        case JobEvent::Kind::OutputLine:
          TakeOutputLine(event.text, &card, &view, i);
          break;
        case JobEvent::Kind::ErrorLine:
          if (!SaidForAll(event.text)) view.Said(i, event.text);
          break;
        case JobEvent::Kind::Ended:
          EndJob(event.exit_code, &card);
          view.Ended();
          break;
      }
    }
    view.Update();
  }
  view.Finish();
  return true;
}

// The end of the command: the summary on standard error (each card's result where the
// display has not shown it, how many succeeded, the failed and the incomplete cards) and
// as JSON; returns 0 when every card succeeded, else the highest of the cards' codes.
// A command refused (or interrupted) as a whole with `whole_command_code` before any job
// ran has said why on standard error already: only the JSON summary says it again.
int Summarize(const Options& options, const std::vector<CardJobState>& cards,
              bool results_shown, int whole_command_code = ExitSuccess) {
  const bool say = whole_command_code == ExitSuccess;
  int code = whole_command_code;
  int succeeded = 0;
  std::vector<std::string> failed, incomplete;
  nlohmann::json list = nlohmann::json::array();
  nlohmann::json failed_devices = nlohmann::json::array();
  nlohmann::json incomplete_devices = nlohmann::json::array();
  for (CardJobState card : cards) {
    // Only a job that ran tells a success; a card that came this far without one was not
    // written, whatever it says.
    if (card.status == "success" && !card.running && !options.dry_run) {
      card.status = "failed";
      card.exit_code = ExitFailed;
    }
    if (card.exit_code > code) code = card.exit_code;
    if (say && (!results_shown || !card.running)) {
      std::fprintf(stderr, "%s\n", CardLine(card).c_str());
    }
    nlohmann::json entry = {{"card", card.device},         {"disk", card.disk_number},
                            {"image", card.image},         {"status", card.status},
                            {"exit_code", card.exit_code}, {"message", nullptr},
                            {"sha256", nullptr}};
    if (!card.message.empty() && card.status != "success") entry["message"] = card.message;
    if (!card.sha256.empty()) entry["sha256"] = card.sha256;
    // Only a recovery that began writing its card leaves it incomplete: a card refused by
    // its checks, never started or interrupted before its layout was wiped is as it was.
    const bool card_incomplete =
        !IsBackup(options) && card.running && card.card_incomplete && card.status != "success";
    if (!IsBackup(options)) entry["card_incomplete"] = card_incomplete;
    list.push_back(entry);
    if (card.status == "success") {
      ++succeeded;
      continue;
    }
    failed.push_back(card.label);
    failed_devices.push_back(card.device);
    if (card_incomplete) {
      incomplete.push_back(card.label);
      incomplete_devices.push_back(card.device);
    }
  }
  if (say) {
    std::fprintf(stderr, "%s\n",
                 FormatText(LoadText(IDS_CARDS_SUCCEEDED).c_str(), succeeded,
                            static_cast<int>(cards.size()))
                     .c_str());
    if (!failed.empty()) {
      std::fprintf(stderr, "%s\n",
                   FormatText(LoadText(IDS_CARDS_FAILED).c_str(), Joined(failed).c_str()).c_str());
    }
    if (!incomplete.empty()) {
      std::fprintf(stderr, "%s\n",
                   FormatText(LoadText(IDS_CARDS_INCOMPLETE).c_str(), Joined(incomplete).c_str())
                       .c_str());
    }
    std::fflush(stderr);
  }
  nlohmann::json summary = {{"type", "summary"},  {"status", ResultStatus(code)},
                            {"exit_code", code},  {"cards", list},
                            {"failed", failed_devices}, {"message", nullptr}};
  if (!IsBackup(options)) summary["incomplete"] = incomplete_devices;
  if (!say && !NotedMessage().empty()) summary["message"] = NotedMessage();
  PrintJsonLine(summary);
  return code;
}

// Ends a command refused (or interrupted) as a whole with `code` before any job ran: every
// card it had come to that was not refused already counts as refused with it.
int RefuseAll(int code, const Options& options, std::vector<CardJobState>* cards) {
  for (CardJobState& card : *cards) {
    if (!card.status.empty()) continue;
    card.status = ResultStatus(code);
    card.exit_code = code;
    card.message = NotedMessage();
  }
  return Summarize(options, *cards, false, code);
}

}  // namespace

int RunSeveralCards(StorageSystem& storage, const Options& options) {
  BeginTransferReport(options);  // JSON on or off; the summary is the command's result
  InstallInterruptHandler();
  std::vector<CardJobState> cards;
  std::vector<DiskEntry> disks;
  int code = FindCards(storage, options, &cards, &disks);
  if (code != ExitSuccess) return RefuseAll(code, options, &cards);
  std::string program;
  const Status found = ThisProgram(&program);
  if (!found.ok()) {
    PrintError(found.message());
    return RefuseAll(ExitRefused, options, &cards);
  }

  if (CheckCards(program, options, &cards) == ExitInterrupted) {
    PrintNotice(LoadText(IDS_INTERRUPTED_NOTHING_WRITTEN));
    return RefuseAll(ExitInterrupted, options, &cards);
  }
  bool any_ready = false;
  for (const CardJobState& card : cards) any_ready = any_ready || card.status.empty();
  if (any_ready) {
    code = AskForCards(options, cards, disks);
    if (code != ExitSuccess) return RefuseAll(code, options, &cards);
  }
  if (options.dry_run) {
    // Every card's check is what a dry run does; the summary says how each came out.
    std::fprintf(stderr, "%s\n", LoadText(IDS_DRY_RUN_DONE).c_str());
    for (CardJobState& card : cards) {
      if (card.status.empty()) card.status = "success";
    }
    return Summarize(options, cards, false);
  }
  bool results_shown = false;
  if (any_ready && !RunJobs(program, options, &cards, &results_shown)) {
    std::fprintf(stderr, "%s\n", LoadText(IDS_QUIT_WITHOUT_WAITING).c_str());
    const int quit_code = Summarize(options, cards, results_shown);
    std::fflush(nullptr);
    std::_Exit(quit_code);  // no destructors: they would wait for the stuck jobs
  }
  return Summarize(options, cards, results_shown);
}

}  // namespace orvane::cli
