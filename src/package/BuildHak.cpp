// TEMPORARY STUB: stands in for the HAK build until the packaging code lands,
// so that the program and its tests link. It builds nothing and reports that
// no HAK was written. The packaging work replaces this whole file.
#include "package/BuildHak.h"

namespace kn {

BuildOutcome BuildHak(BuildContext& /*context*/, bool /*confirmCreate*/) { return BuildOutcome{}; }

}  // namespace kn
