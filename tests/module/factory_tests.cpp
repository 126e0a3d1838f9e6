/*
 * Drives MpFactory through registration, lookup, creation, host attachment, its SDK text and its
 * own object identity. The creation functions return fake plugins that report through static
 * members, since a test has no other view of an object before the factory hands it out. Tests on
 * the fixture start from zeroed counters and four known entries; the others compare against a
 * count taken beforehand. Output pointers are often preset to a non-null value, which shows
 * whether a failing call wrote null or left them alone. A created object belongs to the test,
 * which must release it once.
 */
#include "module/mp_factory.h"

#include <algorithm>
#include <functional>
#include <vector>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "module/result_codes.h"

namespace {

// A plugin that records how the factory treats it.
class FakePlugin final : public gmpi::IMpLegacyInitialization {
public:
    // Counts constructions and is not lowered by release, so it tells how often a creation
    // function got as far as building a plugin.
    static inline int created = 0;
    static inline gmpi::IMpUnknown* attachedHost = nullptr;
    static inline int attachCalls = 0;
    static inline bool throwOnAttach = false;

    FakePlugin() { ++created; }

    std::int32_t queryInterface(const gmpi::MpInterfaceId*, void** object) override {
        *object = nullptr;
        // Every identifier is refused, even those of the interfaces this class derives from. A
        // factory that attaches a host to this object therefore cannot have learned of the
        // interface by asking here.
        return gmpi::MP_NOSUPPORT;
    }
    std::int32_t addRef() override { return ++refs; }
    std::int32_t release() override {
        if (--refs == 0) {
            delete this;
            // The count is a member and is gone after the delete, so this path returns a literal
            // instead of refs.
            return 0;
        }
        return refs;
    }
    std::int32_t attachHost(gmpi::IMpUnknown* host) override {
        // Call and host are recorded before the possible throw, so a failing attach is counted
        // too. The host is only stored, as someHost is a made-up address that must not be
        // dereferenced.
        ++attachCalls;
        attachedHost = host;
        if (throwOnAttach) {
            throw std::runtime_error("attach failed");
        }
        return gmpi::MP_OK;
    }

    // Starts at one, the reference that the creation function passes on. Public so that tests can
    // read it.
    int refs = 1;

private:
    // Private, so outside code can neither delete a plugin directly nor put one on the stack;
    // release is the way to end it.
    virtual ~FakePlugin() = default;
};

// Derives from IMpUnknown alone: the factory must not try to attach it.
class PlainObject final : public gmpi::IMpUnknown {
public:
    std::int32_t queryInterface(const gmpi::MpInterfaceId*, void** object) override {
        *object = nullptr;
        return gmpi::MP_NOSUPPORT;
    }
    // Nothing is counted here: the first release deletes the object whatever addRef calls came
    // before it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override {
        delete this;
        return 0;
    }
};

gmpi::IMpUnknown* createFake() { return new FakePlugin(); }
gmpi::IMpUnknown* createOtherFake() { return new FakePlugin(); }
gmpi::IMpUnknown* createPlain() { return new PlainObject(); }
gmpi::IMpUnknown* createThrowing() { throw std::bad_alloc(); }

// Any object that answers IMpUnknown will do as the host here.
gmpi::IMpUnknown* const someHost = reinterpret_cast<gmpi::IMpUnknown*>(0x1000);

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static members outlive each test, so without this reset the counts of one test would
        // leak into the next.
        FakePlugin::created = 0;
        FakePlugin::attachedHost = nullptr;
        FakePlugin::attachCalls = 0;
        FakePlugin::throwOnAttach = false;
        factory.add(0, u"QV Arpeggiator", createFake);
        // A key that is present but has no creation function. The lookup tests expect the same
        // answer for it as for an absent key.
        factory.add(3, u"Null entry", nullptr);
        factory.add(0, u"Throws", createThrowing);
        factory.add(0, u"Plain", createPlain);
    }

    static void releaseFake(void* object) {
        // A void pointer must be cast back to the type it was made from, here IMpUnknown, before
        // the step down to FakePlugin.
        static_cast<FakePlugin*>(static_cast<gmpi::IMpUnknown*>(object))->release();
    }

    MpFactory factory;
};

TEST_F(FactoryTest, CreateInstanceAttachesHostAndHandsOverOneReference) {
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory.createInstance(u"QV Arpeggiator", 0, someHost, &object), gmpi::MP_OK);
    ASSERT_NE(object, nullptr);
    auto* plugin = static_cast<FakePlugin*>(static_cast<gmpi::IMpUnknown*>(object));
    // One reference means that neither creation nor attachment left an extra one behind, so the
    // single release below destroys the plugin.
    EXPECT_EQ(plugin->refs, 1);
    EXPECT_EQ(FakePlugin::attachCalls, 1);
    EXPECT_EQ(FakePlugin::attachedHost, someHost);
    releaseFake(object);
}

TEST_F(FactoryTest, CreateInstance2CreatesWithoutHost) {
    void* object = nullptr;
    EXPECT_EQ(factory.createInstance2(u"QV Arpeggiator", 0, &object), gmpi::MP_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FakePlugin::attachCalls, 0);
    EXPECT_EQ(static_cast<FakePlugin*>(static_cast<gmpi::IMpUnknown*>(object))->refs, 1);
    releaseFake(object);
}

// Having nothing to attach is no error: the call still answers MP_OK and hands the object over.
TEST_F(FactoryTest, ObjectWithoutLegacyInitializationIsNotAttached) {
    void* object = nullptr;
    EXPECT_EQ(factory.createInstance(u"Plain", 0, someHost, &object), gmpi::MP_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FakePlugin::attachCalls, 0);
    static_cast<gmpi::IMpUnknown*>(object)->release();
}

struct LookupCase {
    const char16_t* id;
    std::int32_t subtype;
};

class FactoryLookupMissTest : public FactoryTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(FactoryLookupMissTest, AnswersNotSupportedAndNull) {
    const LookupCase& c = GetParam();
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory.createInstance(c.id, c.subtype, someHost, &object), gmpi::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
    // The first call has set the pointer to null, so it is preset again; otherwise the second
    // check would pass without any write.
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory.createInstance2(c.id, c.subtype, &object), gmpi::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
    // A miss is settled before any plugin is built.
    EXPECT_EQ(FakePlugin::created, 0);
}

// Only an exact key matches. The rows vary the registered pair one way at a time: subtype 1 or -1
// instead of 0, a lower-case letter, a trailing space, a missing last letter. The empty name and
// the entry without a function come last.
INSTANTIATE_TEST_SUITE_P(Keys, FactoryLookupMissTest,
                         ::testing::Values(LookupCase{u"QV Arpeggiator", 1}, LookupCase{u"QV Arpeggiator", -1},
                                           LookupCase{u"QV arpeggiator", 0}, LookupCase{u"QV Arpeggiator ", 0},
                                           LookupCase{u"QV Arpeggiato", 0}, LookupCase{u"", 0},
                                           LookupCase{u"Null entry", 3}));

// An exception from a creation function must not leave the factory: the caller gets MP_FAIL and a
// null pointer, in contrast to MP_NOSUPPORT for an unknown key.
TEST_F(FactoryTest, ThrowingCreationFailsWithNullOutput) {
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory.createInstance(u"Throws", 0, someHost, &object), gmpi::MP_FAIL);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory.createInstance2(u"Throws", 0, &object), gmpi::MP_FAIL);
    EXPECT_EQ(object, nullptr);
}

// The plugin already exists when attachHost throws, so it is still handed over with its one
// reference. MP_FAIL alone does not mean there is nothing to release; the caller has to look at
// the pointer.
TEST_F(FactoryTest, ThrowingAttachFailsButHandsOutTheObject) {
    FakePlugin::throwOnAttach = true;
    void* object = nullptr;
    EXPECT_EQ(factory.createInstance(u"QV Arpeggiator", 0, someHost, &object), gmpi::MP_FAIL);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<FakePlugin*>(static_cast<gmpi::IMpUnknown*>(object))->refs, 1);
    releaseFake(object);
}

TEST_F(FactoryTest, FirstRegistrationWins) {
    // SetUp has already registered this key, so both calls here are repeats.
    factory.add(0, u"QV Arpeggiator", createThrowing);
    factory.add(0, u"QV Arpeggiator", createOtherFake);
    void* object = nullptr;
    EXPECT_EQ(factory.createInstance2(u"QV Arpeggiator", 0, &object), gmpi::MP_OK); // neither throws nor is the other
    EXPECT_EQ(FakePlugin::created, 1);
    releaseFake(object);
}

TEST_F(FactoryTest, RegistryOrdersBySubtypeThenCodeUnits) {
    // The registry's key order.
    std::vector<MpFactory::Key> keys = {{1, u"A"}, {-1, u"Z"},     {0, u"ab"},
                                        {0, u"a"}, {0, u"\xFFFF"}, // above every ASCII unit when compared unsigned
                                        {0, u"B"}};
    // Subtypes compare as signed numbers, which puts -1 first. Within subtype 0 the code units
    // decide: B (0x42) comes before a (0x61), a before the longer ab, and 0xFFFF last. Subtype 1
    // follows although its name A is the smallest.
    std::sort(keys.begin(), keys.end());
    std::u16string order;
    for (const auto& key : keys) {
        order += key.second + u"|";
    }
    EXPECT_EQ(order, u"Z|B|a|ab|\xFFFF|A|");
}

struct SdkCase {
    std::int32_t capacity;
    std::u16string expected;
};

class SdkInformationTest : public ::testing::TestWithParam<SdkCase> {};

// A text that does not fit is not cut short: the buffer gets an empty string, and the call still
// answers MP_OK with the version set.
TEST_P(SdkInformationTest, CopiesWholeTextOrEmpty) {
    MpFactory factory;
    // Larger than any tested capacity, so that a unit past the end can be checked: capacity 39
    // looks at index 39, the last one.
    char16_t buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    std::int32_t version = 0;
    EXPECT_EQ(factory.getSdkInformation(&version, GetParam().capacity, buffer), gmpi::MP_OK);
    EXPECT_EQ(version, 30800);
    EXPECT_EQ(std::u16string(buffer), GetParam().expected);
    // Nothing beyond the capacity is touched.
    EXPECT_EQ(buffer[std::max(GetParam().capacity, 28)], u'#');
}

// The text has 27 units and needs 28 with its terminator. So 28 is the smallest capacity that
// holds it, 27 is one short, and 1 has room for the terminator alone.
INSTANTIATE_TEST_SUITE_P(Capacities, SdkInformationTest,
                         ::testing::Values(SdkCase{28, u"MS Compiler V1940 (Release)"},
                                           SdkCase{40 - 1, u"MS Compiler V1940 (Release)"}, SdkCase{27, u""},
                                           SdkCase{1, u""}));

// With capacity 0 not even a terminator may be written, yet the version is still reported.
TEST(SdkInformationTest, CapacityZeroWritesNothing) {
    MpFactory factory;
    char16_t buffer[1] = {u'#'};
    std::int32_t version = 0;
    EXPECT_EQ(factory.getSdkInformation(&version, 0, buffer), gmpi::MP_OK);
    EXPECT_EQ(version, 30800);
    EXPECT_EQ(buffer[0], u'#');
}

TEST(FactoryIdentityTest, ThreeIdentifiersYieldOneAddress) {
    MpFactory factory;
    void* viaUnknown = nullptr;
    void* viaFactory = nullptr;
    void* viaFactory2 = nullptr;
    EXPECT_EQ(factory.queryInterface(&gmpi::MP_IID_UNKNOWN, &viaUnknown), gmpi::MP_OK);
    EXPECT_EQ(factory.queryInterface(&gmpi::MP_IID_FACTORY, &viaFactory), gmpi::MP_OK);
    EXPECT_EQ(factory.queryInterface(&gmpi::MP_IID_FACTORY2, &viaFactory2), gmpi::MP_OK);
    // The cast picks the base whose address the factory should give out; callers may compare these
    // pointers to tell whether two interfaces belong to one object.
    EXPECT_EQ(viaUnknown, static_cast<gmpi::IMpFactory2*>(&factory));
    EXPECT_EQ(viaFactory, viaUnknown);
    EXPECT_EQ(viaFactory2, viaUnknown);
}

TEST(FactoryIdentityTest, NearMissIdentifiersAreRefused) {
    MpFactory factory;
    gmpi::MpInterfaceId lastByte = gmpi::MP_IID_FACTORY;
    // Flips one bit of the final byte, so a comparison that stops early would take this for the
    // factory identifier.
    lastByte.data4[7] ^= 1;
    const gmpi::MpInterfaceId comBase{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    for (const auto& iid : {lastByte, comBase, gmpi::MP_IID_PLUGIN}) {
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory.queryInterface(&iid, &object), gmpi::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
    }
}

// The factory's life does not depend on its count: ten releases against five addRefs would exhaust
// a real counter, and this one lives on the stack, where deleting itself would be fatal.
TEST(FactoryIdentityTest, AddRefAndReleaseAlwaysAnswerOne) {
    MpFactory factory;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(factory.addRef(), 1);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(factory.release(), 1);
    }
    void* object = nullptr;
    EXPECT_EQ(factory.queryInterface(&gmpi::MP_IID_UNKNOWN, &object), gmpi::MP_OK);
}

TEST(FactoryNullPointerTest, EverySlotRefusesANullPointerWithoutAWrite) {
    MpFactory factory;
    factory.add(0, u"Fake", createFake);
    // No fixture resets the counter here, so the test compares against its value at the start.
    const int createdBefore = FakePlugin::created;
    char16_t text[28] = {u'#'};
    std::int32_t version = 0;
    void* object = &factory; // must stay as it is
    struct Case {
        const char* slot;
        std::function<std::int32_t()> call;
    };
    // Each row passes a null for the pointer it names. The creation rows with a null output use a
    // registered name, so the unchanged count afterwards shows that the pointer is checked before
    // a plugin is built.
    const Case cases[] = {
        {"queryInterface, null out", [&] { return factory.queryInterface(&gmpi::MP_IID_FACTORY, nullptr); }},
        {"queryInterface, null id", [&] { return factory.queryInterface(nullptr, &object); }},
        {"createInstance, null out", [&] { return factory.createInstance(u"Fake", 0, nullptr, nullptr); }},
        {"createInstance, null id", [&] { return factory.createInstance(nullptr, 0, nullptr, &object); }},
        {"createInstance2, null out", [&] { return factory.createInstance2(u"Fake", 0, nullptr); }},
        {"createInstance2, null id", [&] { return factory.createInstance2(nullptr, 0, &object); }},
        {"getSdkInformation, null version", [&] { return factory.getSdkInformation(nullptr, 28, text); }},
        {"getSdkInformation, null text", [&] { return factory.getSdkInformation(&version, 28, nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), gmpi::MP_FAIL) << c.slot;
        // Unlike a failed lookup, a refused null argument leaves the other outputs as they were
        // instead of clearing them.
        EXPECT_EQ(object, &factory) << c.slot;
        EXPECT_EQ(version, 0) << c.slot;
        EXPECT_EQ(text[0], u'#') << c.slot;
    }
    EXPECT_EQ(FakePlugin::created, createdBefore);
    // No room for text: the version alone needs no buffer.
    EXPECT_EQ(factory.getSdkInformation(&version, 0, nullptr), gmpi::MP_OK);
    EXPECT_EQ(version, 30800);
}

// The shared factory keeps its entries after this test, so the key 7 with this name stays taken
// for the rest of the process. Registering it again still answers MP_OK, though the entry does not
// change. Registration takes the subtype first, creation the name first.
TEST(FactoryInstanceTest, RegisterPluginAddsToTheOneFactory) {
    MpFactory& first = factoryInstance();
    EXPECT_EQ(&factoryInstance(), &first);
    EXPECT_EQ(registerPlugin(7, u"Test Plugin", createFake), gmpi::MP_OK);
    EXPECT_EQ(registerPlugin(7, u"Test Plugin", createThrowing), gmpi::MP_OK);
    const int before = FakePlugin::created;
    void* object = nullptr;
    EXPECT_EQ(first.createInstance2(u"Test Plugin", 7, &object), gmpi::MP_OK);
    EXPECT_EQ(FakePlugin::created, before + 1); // the first function, not the throwing one
    static_cast<gmpi::IMpUnknown*>(object)->release();
}

} // namespace
