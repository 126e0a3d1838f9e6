// The plain C declarations of the boundary and the C++ ones are one contract.
#include "module/gmpi.h"

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "module/host_event.h"
#include "module/identifier_values.h"
#include "module/pin_codes.h"
#include "module/result_codes.h"

namespace {

static_assert(sizeof(GmpiHostEvent) == sizeof(HostEvent), "C hosts lay the event record out as the plugin reads it");
// Two fields of the same width could trade places and leave the size equal, so the offset of each
// field is compared as well. A mismatch stops the build rather than failing a test run.
static_assert(offsetof(GmpiHostEvent, timestamp) == offsetof(HostEvent, timestamp) &&
                  offsetof(GmpiHostEvent, type) == offsetof(HostEvent, type) &&
                  offsetof(GmpiHostEvent, pinId) == offsetof(HostEvent, pinId) &&
                  offsetof(GmpiHostEvent, size) == offsetof(HostEvent, size) &&
                  offsetof(GmpiHostEvent, inlineData) == offsetof(HostEvent, inlineData) &&
                  offsetof(GmpiHostEvent, data) == offsetof(HostEvent, data) &&
                  offsetof(GmpiHostEvent, next) == offsetof(HostEvent, next),
              "C hosts lay the event record out as the plugin reads it");
static_assert(sizeof(GmpiInterfaceId) == sizeof(gmpi::MpInterfaceId), "identifiers are 16 raw bytes on both sides");
static_assert(GMPI_OK == gmpi::MP_OK && GMPI_FAIL == gmpi::MP_FAIL && GMPI_NOSUPPORT == gmpi::MP_NOSUPPORT);
// The casts bring the C++ enumerators to int, the form in which they are compared with the C
// constants. Renumbering one side alone no longer compiles.
static_assert(GMPI_EVENT_PIN_VALUE == static_cast<int>(MpEventType::PinValue) &&
              GMPI_EVENT_PIN_STATE_A == static_cast<int>(MpEventType::PinStateA) &&
              GMPI_EVENT_PIN_STATE_B == static_cast<int>(MpEventType::PinStateB) &&
              GMPI_EVENT_MIDI == static_cast<int>(MpEventType::Midi) &&
              GMPI_EVENT_REFRESH_OUTPUTS == static_cast<int>(MpEventType::RefreshOutputs));
static_assert(GMPI_PIN_MIDI == static_cast<int>(PinDatatype::Midi) &&
              GMPI_PIN_BOOL == static_cast<int>(PinDatatype::Bool) &&
              GMPI_PIN_INT == static_cast<int>(PinDatatype::Int) && GMPI_PIN_IN == static_cast<int>(PinDirection::In) &&
              GMPI_PIN_OUT == static_cast<int>(PinDirection::Out));

TEST(CHeaderTest, IdentifiersAreTheSameBytes) {
    struct Pair {
        const GmpiInterfaceId& c;
        const gmpi::MpInterfaceId& cpp;
    };
    // An identifier is compared only if it has a row here, so one added to both headers needs a
    // row too.
    const Pair pairs[] = {
        {GMPI_IID_UNKNOWN, gmpi::MP_IID_UNKNOWN},
        {GMPI_IID_FACTORY, gmpi::MP_IID_FACTORY},
        {GMPI_IID_FACTORY2, gmpi::MP_IID_FACTORY2},
        {GMPI_IID_PLUGIN, gmpi::MP_IID_PLUGIN},
        {GMPI_IID_PLUGIN2, gmpi::MP_IID_PLUGIN2},
        {GMPI_IID_LEGACY_INITIALIZATION, gmpi::MP_IID_LEGACY_INITIALIZATION},
        {GMPI_IID_HOST_AUX, gmpi::MP_IID_HOST_AUX},
        {GMPI_IID_HOST_SERVICES, gmpi::MP_IID_HOST_SERVICES},
    };
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        // The address of a reference member is the address of the identifier it is bound to, so
        // memcmp reads the constants themselves and needs no comparison operator across the two
        // types. The printed index is the row above: 0 is the unknown identifier, 7 the host
        // services.
        EXPECT_EQ(std::memcmp(&pairs[i].c, &pairs[i].cpp, 16), 0) << "identifier " << i;
    }
}

} // namespace
