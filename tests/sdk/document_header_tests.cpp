// The header qv_document_header writes from fixtures/defaults.xml, and
// plugins that start their pins from it.
#include <gtest/gtest.h>

#include "DefaultsDocument.h"
#include "framework/midi_pins.h"
#include "framework/mp_base.h"
#include "framework/mp_control_pin.h"

namespace {

// Each plugin by its id in lower camel case; each pin by position, with the
// document's default (true is 1, none is 0) and an enum's number of labels.
constexpr auto& first = DefaultsDocument::qvDefaults;
constexpr auto& second = DefaultsDocument::plugin2ndPluginX;
static_assert(first.size() == 4 && second.size() == 1);
static_assert(first[0].defaultValue == 16 && first[0].choices == 16);
static_assert(first[1].defaultValue == 1 && first[1].choices == 0);
static_assert(first[2].defaultValue == 50 && first[2].choices == 3);
static_assert(first[3].defaultValue == 0 && first[3].choices == 0);
static_assert(second[0].defaultValue == 0 && second[0].choices == 2);

class Defaults final : public MpBase {
public:
    explicit Defaults(bool asDocumented) {
        registerPin(steps);
        registerPin(bypass);
        registerPin(depth);
        registerPin(midiIn);
        if (asDocumented) {
            startAsDocumented(first);
        }
    }
    IntInPin steps;
    BoolInPin bypass;
    IntInPin depth;
    MidiInPin midiIn;
};

TEST(DocumentHeaderTest, APluginStartsItsPinsAsDocumented) {
    auto* documented = new Defaults(true); // released, as a host releases it
    EXPECT_EQ(documented->steps.value, 16);
    EXPECT_EQ(documented->steps.choices, 16);
    EXPECT_TRUE(documented->bypass.value);
    EXPECT_EQ(documented->depth.value, 50);
    EXPECT_EQ(documented->depth.choices, 3);
    documented->release();
}

TEST(DocumentHeaderTest, WithoutItThePinsHoldZeroUntilTheHostSends) {
    auto* plain = new Defaults(false);
    EXPECT_EQ(plain->steps.value, 0);
    EXPECT_FALSE(plain->bypass.value);
    EXPECT_EQ(plain->depth.choices, 0);
    plain->release();
}

} // namespace
