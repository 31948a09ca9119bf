// A worker that reads the image the command examined (a recovery, a verification) reads it
// as the command found it: ImageSize bytes, raw, or held in the compressed form of
// ExaminedForm (for a ZIP, CompressedSize bytes of data from CompressedOffset). An image
// whose length shows only once it is read is planned as one that may fill the planned area.
#pragma once

#include <atomic>
#include <memory>

#include "engine/image_reader.h"
#include "engine/transfer_layout.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

// The layout the examined image is placed through: the recovery's plan, which the image
// must fit (RecoveryLayout), for an image of unknown length the whole planned area. What a
// front end shows as the plan is this layout, the one the worker takes.
Status ExaminedImageLayout(bool compressed, TransferLayout* layout);

// The layout the image is placed through (ExaminedImageLayout: the recovery's plan, which the
// image must fit; for an image of unknown length the whole planned area), the extent to
// take, and the reader of ImagePath, open in `file` at its start and bounded by the layout.
// A compressed image is classified again through the open handle, so that a file replaced
// or cut since the command examined it is refused before anything is read from it.
Status ReadExaminedImage(ByteStream& file, bool compressed, const ReaderBuffers& buffers,
                         TransferLayout* layout, ImageExtent* extent,
                         std::unique_ptr<ImageReader>* reader);

// What a recovery's or verification's counter counts down from: the image's bytes, or the
// file's bytes where the image's length shows only once it is read (never 0, which would
// mean the end). Without arguments, for the image of the transfer state (ImageSize,
// ExaminedForm): what a window or the command line shows the progress against.
uint64_t ImageCounterTotal(uint64_t image_size, const ImageForm& form);
uint64_t ImageCounterTotal();

// Stores the progress in a recovery's or verification's counter (never 0 here: the end
// zeroes it): `image_left`, the image's bytes not yet done, where its length is known;
// else the file's bytes the reader has not yet read.
void CountImageProgress(std::atomic<uint64_t>& counter, const ImageReader& reader,
                        uint64_t image_left);

// After an image was taken whole: where its length showed only now, ImageSize becomes the
// `taken` bytes, the length the end texts name.
void RecordImageLength(uint64_t taken);

}  // namespace orvane
