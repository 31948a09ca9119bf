// Builds without ISA-L (Windows, or ORVANE_WITH_ISAL=OFF): zlib is the only codec.
#include "imageformat/codec.h"

namespace orvane {

const Codec* IsalCodecIfBuilt() { return nullptr; }

}  // namespace orvane
