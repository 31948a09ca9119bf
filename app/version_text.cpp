// The version text where executables carry no version resource: the build's own version.
#include "app/kestrel_dlg.h"
#include "app/version.h"

namespace orvane {

std::string VersionText() { return std::string(" Version ") + kProductVersion; }

}  // namespace orvane
