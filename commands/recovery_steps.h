// The checks and preparations of the recovery command, in the order the command calls them:
//
//   CheckImageExists -> ExamineImage -> CheckDiskNotHeld(n) -> CheckDiskWritable
//   -> [ask RecoveryConfirmationText] -> CheckImageFitsDrive
//   -> CheckSameDrive -> [running look, VerifyEnabled] -> PlanRecovery
//   -> CheckRunningSystemDisk(n, 109) -> ReleaseCardVolumes(n, 109) -> OpenAndLockDisk(n, 109)
//   -> StartRecovery (TransferState = StateRecovery from here; the worker checks the image
//      against its SHA-256 file, then wipes the card's layout before its first write)
//
// Each returns StepOk() or the text and box to show; the command stops at the first that
// does not succeed. The end of the operation is in operation_end.h.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "commands/card_volumes.h"
#include "commands/step_result.h"
#include "imageformat/image_probe.h"

namespace orvane {

// 112 when the image file does not exist.
StepResult CheckImageExists(const std::string& image_path);

// Tells by the file's first bytes whether it is a raw or a compressed image; sets ImageSize,
// CompressedSize and CompressedOffset, and *compressed. A raw image's size is the file's
// length. A file that must not be written as it is (a ZIP this program cannot use, an
// incomplete or damaged compressed image, a format this build cannot read) is refused with
// 200 and a line saying what it is, before anything is written; so is an image whose SHA-256 file
// cannot be checked (422, commands/image_proof_step.h).
// An image in any form this version reads (ZIP, gzip, xz, zstd, bzip2) is compressed; where
// its length shows only once it is read, ImageSize is the least length its file shows
// (ExaminedForm.size_known false) and the checks below plan it as one that may fill the card.
StepResult ExamineImage(const std::string& image_path, bool* compressed);
// Keeps what the examination found in the transfer state (ImageSize, CompressedSize,
// CompressedOffset, ExaminedForm), as ExamineImage does for a usable image.
void KeepExaminedImage(const ImageClass& image);

// The name of an image's form ("raw", "ZIP", "gzip", "xz", "zstd", "bzip2").
const char* ImageFormatName(ImageFormat format);
// What question 111 gives as the recovery capacity: the size of ImageSize, or where the
// image's length shows only once it is read, the file's size and that its length is not
// known yet (400).
std::string RecoveryCapacityText();

// Disk `disk_number` as the system describes it now, so that a question names the disk
// that will be written; `listed` (the drive list's description) where it does not answer.
DiskDescription DescribeTargetDisk(int disk_number, const DiskDescription& listed);
// The name the question gives the disk about to be overwritten, by what identifies it:
// "sdb (SanDisk SDDR-113, 7.46GB, USB)". A disk the system did not describe is named by
// its volume, else by its number ("Disk 2").
std::string RecoveryDriveName(int disk_number, const std::string& volume,
                              const DiskDescription& disk);
// The question before the card is written is RecoveryConfirmationText
// (commands/card_volume_texts.h): question 111 with the drive name and RecoveryCapacityText,
// the card's volumes and that everything on it will be erased.

// Refuses a disk the system marks write-protected (DiskDescription::read_only: a card's
// lock switch, a read-only loop device): 109 with a line saying so, before the question and
// before anything touches the card. Such a card is listed and may be backed up.
StepResult CheckDiskWritable(const DiskDescription& disk);

// Whether writing the disk needs the second confirmation: it is one of the computer's own
// disks, not a card reader. The question is string 322; the command line refuses such a disk
// without its own option (323).
bool IsInternalDisk(const DiskDescription& disk);

// 113 when ImageSize (or, where the length is not known, the least length) exceeds DriveSize.
// A least length that exceeds it is first read through (engine/image_read_through.h): a file
// that ends early or is damaged gives 200 with the reader's reason instead. Needs ImagePath.
StepResult CheckImageFitsDrive();

// Plans the recovery into RecoverySize, TailSize and GapSize: 126 with the size when it is
// not a multiple of 512, 113 when it exceeds the drive. `whole_card`: the user chose the
// whole card for this recovery, whatever StartupMode says.
StepResult PlanRecovery(bool whole_card = false);

// Whether the image lands where it came from through the plan PlanRecovery made (run it
// first): with a tail planned the image must be exactly RecoverySize bytes, and never
// longer than the planned area nor shorter than the tail. A wrong size gives 679 (the image
// is not of the size written: never 126, whose figure is the size the user gave), a larger
// image 113; each with a line saying why and what to do. The same rule holds for a verification. An image whose length
// shows only once it is read is refused here only when its least length is already larger
// than the planned area and reading it through confirms it (113; 200 for a file that ends
// early or is damaged); one that turns out longer, or not of the planned size with a tail,
// fails when it has been read, before the card's start is written.
StepResult CheckImageFitsPlan();

// What part of the card an image without a tail covers, when that is less than the whole
// card ("The image covers 32.00MB of the 128.00MB card..."); empty otherwise. Said at the
// end of a recovery and a verification, so that a short image is never taken for a copy
// of the whole card. For an image whose length showed only once read, first the length it
// turned out to have (403).
std::string ImageCoverageText();

// Why disk `disk_number` cannot be taken now, one line each: what else holds it
// (HeldByOthers: nothing a command could let go of, whether or not a volume is mounted;
// DiskUseText), and every mounted volume a program keeps busy (BusyVolumeText). Empty when
// nothing stands in the way that the system tells. Asks without waiting or touching
// anything. The one judgement of "in use" that the commands and `info` make.
std::string CardInUseReasons(int disk_number);

// The judgement ReleaseCardVolumes makes before it touches any volume: `refused_id` in a
// notice (in use) with CardInUseReasons under it when there are any. Only asks the system:
// nothing is locked or unmounted (a dry run's check).
StepResult CheckCardVolumesFree(int disk_number, int refused_id);

// Lets go of the card's volumes before its disk is taken: first the mounted volumes of disk
// `disk_number` are judged, and when a program keeps one busy, or something else holds the
// disk as well (a device built on it, another program), the step is refused before any
// volume is touched: text `refused_id` (109 for a recovery, 115 for a backup) in a notice,
// then a blank line and the lines that say why (DiskUseText; per busy volume its name,
// mount point and programs, BusyVolumeText). Then each of `volumes` is locked (up to 20 attempts, half a second
// apart), dismounted and kept held in VolumeHandle (the first) or CardVolumeHandles;
// `refused_id` in a notice when one cannot be opened, locked or dismounted, and the volumes
// taken so far are let go. Diagnostics of the volume requests go to `out`. When `stop`
// answers true the wait ends and every volume taken so far is let go; the step then
// answers StepOk() with nothing held, and the caller, which asked for the stop, reports it.
StepResult ReleaseCardVolumes(int disk_number, const std::vector<std::string>& volumes,
                              int refused_id, std::ostream& out = std::cout,
                              const StopRequested& stop = StopRequested());

// Starts the recovery the steps above prepared in the transfer state (compressed or raw),
// through StartOperation. A thread that cannot be started is a failure (109).
StepResult StartRecovery(bool compressed);

}  // namespace orvane
