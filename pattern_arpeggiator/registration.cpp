#include "module/mp_factory.h"
#include "pattern_arpeggiator/pattern_arpeggiator.h"

// Runs at load, before the host can reach the factory. The module file links
// this library whole, so the registration is never dropped as unreferenced.
namespace {
[[maybe_unused]] const std::int32_t registration = registerPlugin(0, patternArpeggiatorId, &createPatternArpeggiator);
}
