/*
 * Exercises a plugin through the interface pointers a host would hold: identity and reference
 * count, attaching and leaving a host, pin registration and lookup, and the refresh of outputs.
 * The fixture converts one plugin to each of its base interfaces, so calls arrive through that
 * base's own address. The recording host counts the queries and references taken from it, which
 * turns a leaked or doubled release into a wrong number. A test that ends the plugin itself must
 * set the pointer to null, or the teardown would release it again.
 */
#include "framework/mp_plugin_base.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "framework/mp_control_pin.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "host/event_list.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_plugin.h"

namespace {

// Plugins live on the heap and die by release, as a host holds them.
class PluginViewsTest : public ::testing::Test {
protected:
    // The counter is static and shared by all tests, so it starts over for each one.
    void SetUp() override { TestPlugin::destroyed = 0; }
    // Releases until the count is 0, so references left by a test that stopped early do not keep
    // the plugin alive.
    void TearDown() override {
        if (plugin != nullptr) {
            while (plugin->release() != 0) {
            }
        }
    }

public:
    // Each return converts to a different base and may change the address. They are public because
    // the lambdas in the attach test call them through a reference to this fixture, where
    // protected access would not compile.
    gmpi::IMpPlugin* primary() { return plugin; }
    gmpi::IMpPlugin2* second() { return plugin; }
    gmpi::IMpLegacyInitialization* legacy() { return plugin; }
    IoldSchoolInitialisation* oldSchool() { return plugin; }

protected:
    // Construction gives the first reference, so the count starts at 1.
    TestPlugin* plugin = new TestPlugin();
    RecordingHost host;
};

// Three views times four identifiers: the answer depends on the identifier alone, not on the view
// asked. The unknown identifier leads back to the primary base from each of them, which lets a
// host compare two pointers for identity.
TEST_F(PluginViewsTest, EveryViewAnswersTheSameFourIdentifiers) {
    gmpi::IMpUnknown* views[] = {primary(), second(), legacy()};
    for (gmpi::IMpUnknown* view : views) {
        struct Expected {
            gmpi::MpInterfaceId iid;
            void* answer;
        } table[] = {
            {gmpi::MP_IID_UNKNOWN, primary()},
            {gmpi::MP_IID_PLUGIN, primary()},
            {gmpi::MP_IID_PLUGIN2, second()},
            {gmpi::MP_IID_LEGACY_INITIALIZATION, legacy()},
        };
        for (const Expected& row : table) {
            // A successful query adds one reference. The release at the end of the pass takes it
            // back, so each row starts from the same count.
            const int before = plugin->refCount;
            void* object = nullptr;
            EXPECT_EQ(view->queryInterface(&row.iid, &object), gmpi::MP_OK);
            EXPECT_EQ(object, row.answer);
            EXPECT_EQ(plugin->refCount, before + 1);
            plugin->release();
        }
    }
    // Four distinct bases, the primary one the object's identity.
    EXPECT_NE(static_cast<void*>(primary()), static_cast<void*>(second()));
    EXPECT_NE(static_cast<void*>(second()), static_cast<void*>(legacy()));
    EXPECT_NE(static_cast<void*>(primary()), static_cast<void*>(legacy()));
}

// The near miss differs in one bit of the last byte, so a comparison that stops short of the whole
// identifier would accept it. The object pointer starts as non-null to make the written null
// visible.
TEST_F(PluginViewsTest, UnansweredIdentifiersWriteNullAndCountNothing) {
    gmpi::MpInterfaceId nearMiss = gmpi::MP_IID_PLUGIN;
    nearMiss.data4[7] ^= 0x01;
    const gmpi::MpInterfaceId comBase{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    for (const auto& iid : {nearMiss, comBase, gmpi::MP_IID_FACTORY, gmpi::MP_IID_HOST_SERVICES}) {
        void* object = plugin;
        EXPECT_EQ(second()->queryInterface(&iid, &object), gmpi::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(plugin->refCount, 1);
    }
}

// The count goes 1, 2, 3, then 2, 1, 0, each step through a different view than the one before.
// Only the step to 0 destroys, and after it the pointer must not be used.
TEST_F(PluginViewsTest, ViewsShareOneCountAndTheLastReleaseDestroys) {
    EXPECT_EQ(primary()->addRef(), 2);
    EXPECT_EQ(second()->addRef(), 3);
    EXPECT_EQ(legacy()->release(), 2);
    EXPECT_EQ(primary()->release(), 1);
    EXPECT_EQ(TestPlugin::destroyed, 0);
    EXPECT_EQ(second()->release(), 0);
    EXPECT_EQ(TestPlugin::destroyed, 1);
    plugin = nullptr;
}

// Three bases declare attachHost, and each slot must end in the same work: two queries to the
// host, then one reference held on each interface.
TEST_F(PluginViewsTest, AttachHostThroughEverySlotQueriesBothInterfaces) {
    using Attach = std::int32_t (*)(PluginViewsTest&, gmpi::IMpUnknown*);
    // Lambdas without captures convert to plain function pointers, so the three slots fit in one
    // table and each call still goes through its own base.
    const Attach attaches[] = {
        [](PluginViewsTest& t, gmpi::IMpUnknown* h) { return t.second()->attachHost(h); },
        [](PluginViewsTest& t, gmpi::IMpUnknown* h) { return t.legacy()->attachHost(h); },
        [](PluginViewsTest& t, gmpi::IMpUnknown* h) { return t.oldSchool()->attachHost(h); },
    };
    for (const Attach attach : attaches) {
        RecordingHost fresh;
        EXPECT_EQ(attach(*this, fresh.unknown()), gmpi::MP_OK);
        EXPECT_EQ(fresh.queries, 2);
        EXPECT_EQ(fresh.servicesReferences(), 1);
        EXPECT_EQ(fresh.auxReferences(), 1);
        // The next attach releases this host's interfaces before the loop ends.
        RecordingHost other;
        attach(*this, other.unknown());
        EXPECT_EQ(fresh.servicesReferences(), 0);
        EXPECT_EQ(fresh.auxReferences(), 0);
        // Both local hosts end with this pass. Moving the plugin to the fixture's host keeps it
        // from holding pointers into them.
        plugin->attachHost(host.unknown());
    }
}

// The counts are read after the plugin is gone; the host outlives it and can still be asked.
TEST_F(PluginViewsTest, DestructionReleasesEachHostInterfaceOnce) {
    ASSERT_EQ(plugin->attachHost(host.unknown()), gmpi::MP_OK);
    EXPECT_EQ(host.servicesReferences(), 1);
    EXPECT_EQ(host.auxReferences(), 1);
    plugin->release();
    plugin = nullptr;
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 0);
}

// The first host is local and ends before the teardown releases the plugin, so the second attach
// has to let go of it completely.
TEST_F(PluginViewsTest, SecondAttachReleasesTheFirstHostsInterfaces) {
    RecordingHost first;
    plugin->attachHost(first.unknown());
    plugin->attachHost(host.unknown());
    EXPECT_EQ(first.servicesReferences(), 0);
    EXPECT_EQ(first.auxReferences(), 0);
    EXPECT_EQ(host.servicesReferences(), 1);
    EXPECT_EQ(host.auxReferences(), 1);
    // Attaching the same host again holds one reference, not two.
    plugin->attachHost(host.unknown());
    EXPECT_EQ(host.servicesReferences(), 1);
    EXPECT_EQ(host.auxReferences(), 1);
}

// Fails before anything could be asked of the host, and the services pointer stays null.
TEST_F(PluginViewsTest, NullHostIsRefused) {
    EXPECT_EQ(plugin->attachHost(nullptr), gmpi::MP_FAIL);
    EXPECT_EQ(plugin->hostServices, nullptr);
}

// The two interfaces are independent: the missing services decide the result, yet the auxiliary
// one is still fetched and kept.
TEST_F(PluginViewsTest, HostWithoutServicesGivesItsResultAndNothingCrashes) {
    host.offerServices = false;
    EXPECT_EQ(plugin->attachHost(host.unknown()), gmpi::MP_NOSUPPORT);
    EXPECT_EQ(plugin->hostServices, nullptr);
    EXPECT_NE(plugin->hostAux, nullptr);

    // The echo, the refresh and the sleep request of the idle block would each go through the
    // services. Without them they are dropped, while the pin change itself is still delivered.
    plugin->echoOnPinsChanged = true;
    EventList events;
    events.value(0, 0, 1);
    events.add(1, MpEventType::RefreshOutputs, 0);
    plugin->processBlock(64, events.first());
    plugin->processBlock(64, nullptr);
    EXPECT_EQ(plugin->pinsChanged.size(), 1u);
    EXPECT_TRUE(host.outputs.empty());
    EXPECT_EQ(host.sleepRequests, 0);
}

// With no attach at all the host pointers are null, and the echo from onPinsChanged must cope with
// that as well.
TEST_F(PluginViewsTest, NeverAttachedPluginProcessesWithoutHost) {
    plugin->echoOnPinsChanged = true;
    EventList events;
    events.value(5, 1, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->pinsChanged.size(), 1u);
}

// The five pins of TestPlugin take 0 to 4, so a pin registered later gets 5. An id is thus a
// position, and a change in registration order changes what the host addresses.
TEST_F(PluginViewsTest, PinsGetIdsInRegistrationOrder) {
    EXPECT_EQ(plugin->pinA.id, 0);
    EXPECT_EQ(plugin->pinB.id, 1);
    EXPECT_EQ(plugin->pinInt.id, 2);
    EXPECT_EQ(plugin->pinMidiIn.id, 3);
    EXPECT_EQ(plugin->pinMidiOut.id, 4);
    IntInPin extra; // outlives the plugin that points at it
    // A second plugin takes the extra pin, because the fixture's plugin lives until the teardown
    // and would keep a pointer to a local that is gone.
    auto* grown = new TestPlugin();
    grown->registerPin(extra);
    EXPECT_EQ(extra.id, 5);
    EXPECT_EQ(extra.plugin, static_cast<MpPluginBase*>(grown));
    EXPECT_EQ(grown->findPin(5), &extra);
    grown->release();
}

// Besides both ends of the range, 65536 is tried: cut to 16 bits it would become 0 and wrongly
// find pinA.
TEST_F(PluginViewsTest, FindPinAnswersRegisteredIdsOnly) {
    for (std::int32_t id : {-1, 5, 6, 1 << 16, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(plugin->findPin(id), nullptr) << id;
    }
    EXPECT_EQ(plugin->findPin(0), &plugin->pinA);
    EXPECT_EQ(plugin->findPin(4), &plugin->pinMidiOut);
}

// An explicit handler replaces the default instead of joining it: the note is counted once by
// countEvent and does not reach the MIDI record.
TEST_F(PluginViewsTest, RegistrationBindsDefaultHandlersOfInputsOnly) {
    EXPECT_EQ(plugin->pinMidiIn.handler, &MpPluginBase::forwardMidiEvent);
    EXPECT_EQ(plugin->pinMidiOut.handler, nullptr);
    EXPECT_EQ(plugin->pinA.handler, nullptr); // value pins have an empty default
    MidiInPin explicitHandler;
    auto* grown = new TestPlugin();
    // A pointer to a member of the derived class does not convert to one of its base by itself,
    // hence the cast.
    grown->registerPin(explicitHandler, static_cast<EventHandler>(&TestPlugin::countEvent));
    EXPECT_EQ(explicitHandler.handler, static_cast<EventHandler>(&TestPlugin::countEvent));
    EventList events;
    events.add(0, MpEventType::Midi, explicitHandler.id, {0x90, 0x3C, 0x40});
    grown->processBlock(8, events.first());
    EXPECT_EQ(grown->eventsCounted, 1);
    EXPECT_TRUE(grown->midiIn.empty());
    grown->release();
}

// MIDI pins accept a buffer just as value pins do. A null buffer fails even for a registered id.
TEST_F(PluginViewsTest, AssignBufferAnswersForRegisteredPinsOnly) {
    int buffer = 0;
    for (std::int32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(primary()->assignBuffer(id, &buffer), gmpi::MP_OK) << id;
        EXPECT_EQ(second()->assignBuffer(id, &buffer), gmpi::MP_OK) << id;
    }
    EXPECT_EQ(primary()->assignBuffer(5, &buffer), gmpi::MP_FAIL);
    EXPECT_EQ(second()->assignBuffer(-1, &buffer), gmpi::MP_FAIL);
    EXPECT_EQ(primary()->assignBuffer(0, nullptr), gmpi::MP_FAIL);
}

// Without an identifier the object pointer is left as it was, unlike the unknown identifier, which
// writes null. No reference is counted in either case.
TEST_F(PluginViewsTest, NullPointersFromTheHostFailWithoutAWrite) {
    for (gmpi::IMpUnknown* view : {static_cast<gmpi::IMpUnknown*>(primary()), static_cast<gmpi::IMpUnknown*>(second()),
                                   static_cast<gmpi::IMpUnknown*>(legacy())}) {
        EXPECT_EQ(view->queryInterface(&gmpi::MP_IID_PLUGIN, nullptr), gmpi::MP_FAIL);
        void* object = &host;
        EXPECT_EQ(view->queryInterface(nullptr, &object), gmpi::MP_FAIL);
        EXPECT_EQ(object, &host);
        EXPECT_EQ(plugin->refCount, 1);
    }
}

// The host fails the query but writes a pointer all the same, so the plugin must go by the result
// code and not by a non-null pointer. Releasing such a pointer would move the counts away from 0.
TEST_F(PluginViewsTest, PointerFromAFailedHostQueryIsNeitherUsedNorReleased) {
    host.failWithPointer = true;
    EXPECT_EQ(plugin->attachHost(host.unknown()), gmpi::MP_FAIL);
    EXPECT_EQ(plugin->hostServices, nullptr);
    EXPECT_EQ(plugin->hostAux, nullptr);
    plugin->echoOnPinsChanged = true;
    EventList events;
    events.value(0, 0, 1);
    plugin->processBlock(64, events.first());
    EXPECT_TRUE(host.outputs.empty());
    plugin->release();
    plugin = nullptr;
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 0);
}

// Answers are the same with and without data, and the flag for a running message call is down
// again once the call returns.
TEST_F(PluginViewsTest, PrepareAndDeliverMessageAnswerZeroThroughBothViews) {
    EXPECT_EQ(primary()->prepare(), 0);
    EXPECT_EQ(second()->prepare(), 0);
    EXPECT_EQ(primary()->deliverMessage(1, 2, nullptr), 0);
    EXPECT_FALSE(plugin->inMessageCall);
    EXPECT_EQ(second()->deliverMessage(3, 4, &host), 0);
    EXPECT_FALSE(plugin->inMessageCall);
}

// A plugin with a value output, for refreshOutputs.
class OutputPlugin final : public MpBase {
public:
    // This order makes level pin 1, the id the test below expects. The value has four different
    // bytes, so a wrong byte order cannot go unnoticed.
    OutputPlugin() {
        registerPin(midiIn);
        registerPin(level);
        registerPin(midiOut);
        level.value = 0x01020304;
    }
    MidiInPin midiIn;
    IntOutPin level;
    MidiOutPin midiOut;
};

// The group at frame 9 gives the output its timestamp, and the value leaves as four bytes with the
// lowest first. The plugin is released while the host still exists.
TEST(RefreshOutputsTest, SendsValueOutputsAtTheGroupsTimestamp) {
    RecordingHost host;
    auto* plugin = new OutputPlugin();
    plugin->attachHost(host.unknown());
    EventList events;
    events.add(9, MpEventType::RefreshOutputs, 0);
    plugin->processBlock(16, events.first());
    ASSERT_EQ(host.outputs.size(), 1u); // MIDI Out's sendValue sends nothing
    EXPECT_EQ(host.outputs[0].timestamp, 9);
    EXPECT_EQ(host.outputs[0].pinId, 1);
    EXPECT_EQ(host.outputs[0].data(), (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01}));
    plugin->release();
}

} // namespace
