// How much of a card an operation covers: a first part from offset 0, a gap that is neither
// read nor written, and a tail that ends on the disk's last byte. The image holds the first
// part and the tail back to back.
#pragma once

#include <cstdint>

namespace orvane {

inline constexpr uint64_t CFastLargePlannedSize = 31142264832ull;  // 0x740394000
inline constexpr uint64_t CFastSmallPlannedSize = 15804137472ull;  // 0x3AE000000
inline constexpr uint64_t SdPlannedSize = 1019215872ull;           // 0x3CC00000
inline constexpr uint64_t SdTailSize = 512;
inline constexpr uint64_t SectorSize = 512;

struct TransferPlan {
  uint64_t planned_size = 0;  // P: bytes of the image
  uint64_t tail_size = 0;
  uint64_t gap_size = 0;      // drive size - P
};

enum class PlanRefusal {
  None,
  InvalidSize,        // P is zero or not a multiple of 512
  LargerThanDrive,    // P exceeds the drive
};

// Chooses P by card kind, start-up mode and drive size, then the gap and tail. `plan` holds
// P even when the plan is refused, for the message that names it.
PlanRefusal PlanTransfer(uint8_t card_kind, uint32_t startup_mode, uint64_t startup_size,
                         uint64_t drive_size, TransferPlan* plan);

// The most bytes an image may hold to be written (or compared) through `plan`: with a tail
// planned, P; without one the image is written from offset 0 and only the card bounds it,
// so P and the gap together (the planned size then says how much a backup reads, not how
// much of an image a recovery may write).
uint64_t WritableImageSize(const TransferPlan& plan);

// Whether an image of `image_size` bytes can be written (or compared) through `plan`.
// With a tail planned the image's last bytes belong on the disk's last sectors, so only an
// image of exactly P bytes has its tail where it came from: a shorter one would put its
// last bytes right after its first part, a longer one would run into the gap. Without a
// tail the image is written from offset 0 and may be shorter than P (it then covers only
// part of the card) or longer, up to the card's size (WritableImageSize).
enum class ImageFit {
  Fits,
  Empty,            // nothing to write: never a card's image
  ShorterThanTail,  // not even the tail is there
  NotPlannedSize,   // a tail is planned and the image is not P bytes
  LargerThanPlan,   // more bytes than WritableImageSize
};
ImageFit FitImageToPlan(uint64_t image_size, const TransferPlan& plan);

// The same for an image whose length shows only once it is read, of which `least_length`
// bytes are sure: it is planned as one that may fill the writable area, so only a least
// length already past WritableImageSize refuses it up front (LargerThanPlan). Whether it is too long, or
// with a tail not exactly P bytes, shows when it has been read: the worker fails it then,
// before the card's start is written.
ImageFit FitLeastLengthToPlan(uint64_t least_length, const TransferPlan& plan);

}  // namespace orvane
