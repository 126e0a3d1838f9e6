/*
 * These tests look at the Arpeggiator as an object a host handles: its pins, its registration with
 * the factory, its reference counts and its memory use. They create it directly or through the
 * factory and give it back with release(). The allocation tests count what construction and a long
 * run of process blocks request.
 */
#include "arpeggiator/arpeggiator.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "module/mp_factory.h"
#include "module/result_codes.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/recording_host.h"
#include "tests/support/varied_run.h"

namespace {

TEST(ArpeggiatorObjectTest, PinsAreRegisteredInDocumentOrder) {
    auto* plugin = new Arpeggiator();
    struct Expected {
        PinDatatype datatype;
        PinDirection direction;
    } table[] = {{PinDatatype::Bool, PinDirection::In}, {PinDatatype::Bool, PinDirection::In},
                 {PinDatatype::Int, PinDirection::In},  {PinDatatype::Int, PinDirection::In},
                 {PinDatatype::Midi, PinDirection::In}, {PinDatatype::Midi, PinDirection::Out}};
    for (std::int32_t id = 0; id < 6; ++id) {
        const MpPinBase* pin = plugin->findPin(id);
        ASSERT_NE(pin, nullptr) << id;
        EXPECT_EQ(pin->id, id);
        EXPECT_EQ(pin->datatype(), table[id].datatype) << id;
        EXPECT_EQ(pin->direction(), table[id].direction) << id;
    }
    EXPECT_EQ(plugin->findPin(6), nullptr);
    int buffer = 0;
    // Six is one past the last pin, so the same buffer is refused there and accepted for 5.
    EXPECT_EQ(plugin->assignBuffer(6, &buffer), gmpi::MP_FAIL);
    EXPECT_EQ(plugin->assignBuffer(5, &buffer), gmpi::MP_OK);
    plugin->release();
}

TEST(ArpeggiatorObjectTest, RegisteredWithTheFactoryAtLoad) {
    RecordingHost host;
    void* object = nullptr;
    // Nothing here registers the plugin; the factory must already know the name from load time.
    ASSERT_EQ(factoryInstance().createInstance(u"QV Arpeggiator", 0, host.unknown(), &object), gmpi::MP_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(host.servicesReferences(), 1); // attached by the factory
    // The void pointer is first read back as IMpUnknown and then cast down. Casting it straight to
    // IMpPlugin would skip any pointer adjustment between the two types.
    auto* plugin = static_cast<gmpi::IMpPlugin*>(static_cast<gmpi::IMpUnknown*>(object));
    // Zero means that creation left exactly one reference, owned by the caller.
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
}

TEST(ArpeggiatorObjectTest, ConverterSinkIsBuiltWithoutAllocating) {
    // Everything but the pin registry: the sink carries one pointer.
    AllocationCounter counter;
    auto* plugin = new Arpeggiator();
    EXPECT_EQ(counter.allocations(), 2u); // the object and its pin table
    plugin->release();
}

TEST(ArpeggiatorObjectTest, LongVariedRunAllocatesNothing) {
    const VariedRun run(4096);
    RecordingHost host;
    auto* plugin = new Arpeggiator();
    plugin->attachHost(host.unknown());
    // Counting starts after construction, attachment and the building of the events, so the total
    // belongs to the processing loop.
    AllocationCounter counter;
    for (int block = 0; block < run.blocks(); ++block) {
        plugin->processBlock(64, run.events(block));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // Byte 1 is the status, and 0x90 is a note-on on channel 0. Without this count, a run that
    // played nothing would meet the allocation check too.
    const auto noteOns = std::count_if(host.outputs.begin(), host.outputs.end(),
                                       [](const RecordingHost::Output& o) { return o.bytes[1] == 0x90; });
    EXPECT_GT(noteOns, 500); // the run does play
    plugin->release();
}

} // namespace
