#include "arpeggiator/arpeggiator.h"
#include "module/mp_factory.h"

// Runs at load, before the host can reach the factory. The module file links
// this library whole, so the registration is never dropped as unreferenced.
namespace {
[[maybe_unused]] const std::int32_t registration = registerPlugin(0, arpeggiatorId, &createArpeggiator);
}
