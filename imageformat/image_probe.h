// What an image file is, told by its signature (never by its name): a raw image, a
// compressed image (a ZIP archive whose first entry is deflated or stored; a gzip, xz,
// Zstandard or bzip2 file), or a file that must not be written to a card as it is: a ZIP
// this program cannot use, a compressed file whose records are damaged, a format this build
// cannot read. The start of the file tells; only a streamed ZIP entry (its sizes after its
// data) has its central directory read, a gzip file its last bytes, and an xz or Zstandard
// file its own records of its length (imageformat/stream_formats.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imageformat/zip_layout.h"
#include "imageformat/zip_record.h"
#include "stream/byte_stream.h"

namespace orvane {

enum class ImageKind {
  Raw,         // no signature of a compressed or archive format: written as it is
  Compressed,  // a compressed image: its first entry is inflated onto the card
  NotUsable,   // a compressed or archive format that cannot be written; see the reason
};

// Why a file is not usable.
enum class NotUsableReason {
  None,
  // A ZIP local header this program cannot use:
  Encrypted,        // flag bit 0 or 6
  NotDeflated,      // a method other than deflate (8) and stored (0) (record.method)
  // Flag bit 3: CRC-32 and sizes follow the data (a streamed ZIP). ClassifyImageHead gives
  // it for every such entry, as the head alone cannot tell them; ClassifyImageHandle takes
  // them from the central directory and leaves it only where no directory can be found.
  DataDescriptor,
  DirectoryMismatch,  // a streamed entry that the directory's first header is not (name,
                      // method, offset 0), or whose data would reach into the directory
  FieldsTooLong,    // a name of 260 bytes or more, or an extra field of 256 or more
  HeaderCut,        // the file ends inside the local header
  SizesUnreadable,  // a size of 0xFFFFFFFF without a ZIP64 block that holds both sizes
  Unfinished,       // compressed size 0: a backup that never completed its header
  EmptyEntry,       // uncompressed size 0
  Truncated,        // the deflate data reaches past the end of the file
  // Another ZIP record where an entry's header should be:
  EmptyArchive,     // an end of central directory record and nothing before it
  SplitArchive,     // the marker of a split (spanned) archive
  OtherZipRecord,   // a central directory, ZIP64 or signature record
  // Another compressed format, or one this build cannot read:
  Gzip,
  Xz,
  Zstd,
  Bzip2,
  // A compressed file whose records of its length are damaged or cut short:
  XzIndexUnreadable,  // the index (or a stream's footer) at the end of an xz stream
  ZstdFramesDamaged,  // a frame or block header, or a block running past the end of the file
};

// The form a usable image's bytes are held in. Each has its reader (engine/image_reader.h).
enum class ImageFormat {
  Raw,    // the image's bytes as they are
  Zip,    // the one entry of a ZIP archive, deflated or stored
  Gzip,   // one or more gzip members (RFC 1952)
  Xz,     // one or more xz streams
  Zstd,   // one or more Zstandard frames
  Bzip2,  // one or more bzip2 streams
};

struct ImageClass {
  ImageKind kind = ImageKind::Raw;
  ImageFormat format = ImageFormat::Raw;  // Raw for ImageKind::Raw; the compressed form else
  NotUsableReason reason = NotUsableReason::None;
  // For a ZIP local header (Compressed Zip, and the reasons from Encrypted to Truncated):
  // the header as far as it was read; for Compressed and Truncated with the entry's 64-bit
  // uncompressed_size and compressed_size (and, for a streamed entry, the CRC-32 of the
  // central directory). Empty for a gzip file.
  ZipRecord record{};
  uint64_t data_offset = 0;  // Compressed, Truncated: where the entry's data begins (gzip: 0)
  uint64_t file_length = 0;
  // The image's own length (the bytes a card receives) where the file records it before its
  // data: a raw image's file_length, a ZIP entry's uncompressed size, the sizes an xz index
  // or a zstd frame header give. size_known is false where the length shows only once the
  // whole stream has been read (a gzip, a bzip2, a zstd stream without content sizes); then
  // image_size is the least length the file shows (a gzip file's last member records its
  // own length), else 0, and the image is planned as one that may fill the card.
  bool size_known = true;
  uint64_t image_size = 0;
};

// How many bytes from the start of a file the classification looks at: the longest local
// header it accepts. Every other signature is shorter.
inline constexpr size_t kImageHeadSize = zip::local::kMaxSize;

// Classifies a file from its first bytes. `head` holds the first min(kImageHeadSize,
// file_length) bytes of a file of `file_length` bytes; a shorter head is taken as the end
// of the file. Pure: no I/O: a streamed ZIP entry is NotUsable with DataDescriptor (only its
// central directory tells its sizes); a gzip, xz, Zstandard or bzip2 signature gives
// ImageKind::Compressed with its format and no length yet (size_known false, image_size 0).
ImageClass ClassifyImageHead(const uint8_t* head, size_t head_length, uint64_t file_length);

// Reads the head through `file`, positioned at the file's start, and classifies it; a
// streamed ZIP entry through its central directory, a gzip file with its last member's ISIZE
// as image_size, an xz, Zstandard or bzip2 file measured from its records
// (MeasureStreamImage), or refused where its records are damaged or this build cannot read
// it. A compressed image leaves the handle at its data_offset. Fails only when a read or
// seek fails; `file_length` is the file's length as its directory entry gives it.
Status ClassifyImageHandle(ByteStream& file, uint64_t file_length, ImageClass* result);

// `image` refused for `reason`: a ZIP this program cannot use, a compressed file whose
// records are damaged, a format this build cannot read.
ImageClass NotUsableImage(ImageClass image, NotUsableReason reason);

// Finds the ZIP64 extended information block in an extra field and takes both sizes from
// it. False when the field holds no such block with both sizes.
bool FindZip64Sizes(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                    uint64_t* compressed);

}  // namespace orvane
