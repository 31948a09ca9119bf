/*
 * Collects the facts of one backup and writes them as text to a side file named after the image.
 * The disk, the wall-clock start and the form are noted in file-level variables while the backup
 * begins. WriteBackupJobRecord later joins these notes with the transfer state into a JobRecord,
 * and JobRecordText turns that into lines. Both Note functions must therefore have run for this
 * backup before its record is written.
 */
#include "commands/job_record.h"

#include <cstdio>

#include "commands/copied_range.h"
#include "commands/drive_texts.h"
#include "commands/progress_text.h"
#include "engine/side_file.h"
#include "engine/transfer_state.h"

namespace orvane {

namespace {

// Noted on the window's thread as the backup begins; read there at its end.
DiskDescription g_disk;
std::time_t g_started = 0;
bool g_compressed = false;

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

// Any kind other than CFast is printed as an SD card.
std::string CardKindText(uint8_t kind) { return kind == CardKindCFast ? "CFast card" : "SD card"; }

// The size matters only for StartupModeSize; a mode value not named here falls to the default
// text.
std::string ModeText(uint32_t mode, uint64_t size) {
  switch (mode) {
    case StartupModeAll:
      return "whole card (MODE=ALL)";
    case StartupModeSize:
      return "SIZE=" + std::to_string(size);
    default:
      return "default size for the card kind";
  }
}

// Adding the offset first and formatting with gmtime makes the result independent of the machine's
// own time zone. The sign is printed separately from the absolute minutes: an offset of -12600
// seconds gives 210 minutes and the ending "-03:30".
std::string LocalIsoTime(std::time_t t, long offset) {
  const std::time_t shifted = t + offset;
  const std::tm* parts = std::gmtime(&shifted);  // the local time, read as if it were UTC
  if (!parts) return "unknown";
  char text[40];
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                parts->tm_year + 1900, parts->tm_mon + 1, parts->tm_mday, parts->tm_hour,
                parts->tm_min, parts->tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

// The local time's offset from UTC at `t`: UTC's calendar fields at `t`, read by mktime as
// local time (with the same daylight saving), come out `offset` seconds before `t`.
long UtcOffsetAt(std::time_t t) {
  const std::tm* local = std::localtime(&t);
  if (!local) return 0;
  const int daylight_saving = local->tm_isdst;  // gmtime below reuses the same record
  const std::tm* utc = std::gmtime(&t);
  if (!utc) return 0;
  // A copy, because mktime normalises and rewrites the record it is given.
  std::tm fields = *utc;
  fields.tm_isdst = daylight_saving;
  // With local time two hours ahead, 12:00 UTC read as local 12:00 is the instant 10:00 UTC, so
  // the difference is 7200.
  const std::time_t read_as_local = std::mktime(&fields);
  if (read_as_local == static_cast<std::time_t>(-1)) return 0;
  return static_cast<long>(t - read_as_local);
}

}  // namespace

std::string JobRecordPath(const std::string& image_path) { return image_path + ".job.txt"; }

std::string JobRecordText(const JobRecord& r, long utc_offset_seconds) {
  std::string text;
  auto line = [&text](const char* field, const std::string& value) {
    text += field;
    text += ": ";
    text += value;
    text += "\n";
  };
  line("Image file", r.image_path);
  line("Card", (r.disk.model.empty() ? std::string("(model unknown)") : r.disk.model) + ", " +
                   Bytes(r.disk.size) + " (" + FormatSizeText(r.disk.size) + "), " +
                   r.disk.device_path);
  line("Card kind", CardKindText(r.card_kind));
  line("Mode", ModeText(r.startup_mode, r.startup_size));
  line("Range copied", "first part " + Bytes(r.first_part) + ", gap " + Bytes(r.gap) + ", tail " +
                           Bytes(r.tail));
  // The third argument rebuilds the whole span from its parts, gap included.
  line("Copied", CopiedRangeText(r.first_part, r.tail, r.first_part + r.gap + r.tail,
                                 Language::English));
  line("Form", r.compressed ? "compressed (ZIP)" : "raw");
  line("Verify", r.verify ? "on" : "off");
  line("Started", LocalIsoTime(r.started, utc_offset_seconds));
  line("Duration", FormatElapsedTime(r.duration_ms));
  line("Result", r.result);
  line("SHA-256", r.sha256.empty() ? "none" : r.sha256);
  return text;
}

void NoteBackupDisk(int disk_number) {
  // Cleared first so that nothing of an earlier backup's disk stays when the query fails. The size
  // then comes from DriveSize, and a model left empty is printed as "(model unknown)".
  g_disk = DiskDescription();
  if (!Storage().DescribeDisk(disk_number, &g_disk).ok()) g_disk.size = DriveSize.load();
  g_started = std::time(nullptr);
}

void NoteBackupForm(bool compressed) { g_compressed = compressed; }

Status WriteBackupJobRecord(const std::string& result) {
  JobRecord r;
  r.image_path = ImagePath;
  r.disk = g_disk;
  r.card_kind = CardKind.load();
  r.startup_mode = StartupMode.load();
  r.startup_size = StartupSize.load();
  r.tail = TailSize.load();
  r.gap = GapSize.load();
  // BackupSize covers the first part and the tail but not the gap. The subtraction is unsigned, so
  // the tail must not be larger than BackupSize.
  r.first_part = BackupSize.load() - r.tail;
  r.compressed = g_compressed;
  r.verify = VerifyEnabled.load() != 0;
  r.started = g_started;
  // Runs up to this call and uses the millisecond clock instead of g_started, so setting the wall
  // clock during a backup does not distort it.
  r.duration_ms = ElapsedMilliseconds(StartTime.load(), MillisecondClock());
  r.result = result;
  r.sha256 = ImageDigest;
  // The offset is taken at the start time, not now, so a backup running across a daylight saving
  // change still shows its start correctly.
  return WriteSideFile(JobRecordPath(ImagePath), JobRecordText(r, UtcOffsetAt(r.started)));
}

}  // namespace orvane
