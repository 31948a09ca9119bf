// The compressed stream formats an image may come in besides a ZIP entry: xz, Zstandard and
// bzip2 files, each one or more streams (frames) of its format one after the other, as the
// tools and their concatenation make them. The head names the format (image_probe.h); the
// code here measures the image from the file's own records and decodes it. Each format has
// its files, built where its library is (xz_image.cpp: liblzma, zstd_image.cpp: libzstd,
// bzip2_image.cpp: libbz2); where it is not, its *_missing.cpp refuses the format.
#pragma once

#include <memory>

#include "imageformat/codec.h"
#include "imageformat/image_probe.h"
#include "stream/byte_stream.h"

namespace orvane {

// The decompressor of a whole file of one format, fed the file's bytes in order from its
// start. It checks what the format carries (xz's CRC-32, CRC-64 or SHA-256 and its index,
// zstd's content checksum and each frame's recorded size, bzip2's CRCs) as it reaches them.
// Its state is allocated when it is made; a call allocates no large buffer.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // One call: consumes from io's input and appends to its output. `input_ended` says that
  // no input follows what io holds. *ended becomes true once the file's last stream has
  // ended with all its output given and all input consumed. A failure says what is wrong
  // with the file (damaged data, a failed check, input ending inside a stream, bytes after
  // the last stream that are not one); the decoder is unusable after it.
  virtual Status Decode(CodecBuffers& io, bool input_ended, bool* ended) = 0;
};

// Completes the classification of an image the head named as a stream format (`image`
// holds what ClassifyImageHead found; `file` is any position). Reads the records the format
// keeps of its length, through seeks, never the data: sets size_known and image_size. A
// file whose records are damaged or cut, or a format this build cannot read, becomes
// ImageKind::NotUsable with its reason. Another format is left as it is. Fails only when a
// read or seek fails.
Status MeasureStreamImage(ByteStream& file, ImageClass* image);

// The decoder for a stream format; fails for another format or where this build has none.
Status NewStreamDecoder(ImageFormat format, std::unique_ptr<StreamDecoder>* decoder);

// The formats one by one (their files, or their *_missing.cpp).
Status MeasureXzImage(ByteStream& file, ImageClass* image);
Status MeasureZstdImage(ByteStream& file, ImageClass* image);
Status MeasureBzip2Image(ByteStream& file, ImageClass* image);
Status NewXzDecoder(std::unique_ptr<StreamDecoder>* decoder);
Status NewZstdDecoder(std::unique_ptr<StreamDecoder>* decoder);
Status NewBzip2Decoder(std::unique_ptr<StreamDecoder>* decoder);


}  // namespace orvane
