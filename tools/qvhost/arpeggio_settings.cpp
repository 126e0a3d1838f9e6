/*
 * Turns the text of arpeggio options into values: a pin label into its number, channel numbers
 * into a table by index, a note value into quarter notes. stepBeatsOf is the one parser of rates,
 * and rateChoices both builds spellings for it and sorts by its results, so the two must change
 * together.
 */
#include "tools/qvhost/arpeggio_settings.h"

#include <algorithm>
#include <cctype>

#include "tools/common/lower_case.h"
#include "tools/common/usage_error.h"

int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label) {
    for (const PinChoice& choice : pin.choices) {
        if (lowerCase(choice.label) == lowerCase(label)) {
            return choice.value;
        }
    }
    std::string known;
    for (const PinChoice& choice : pin.choices) {
        known += (known.empty() ? "" : ", ") + lowerCase(choice.label);
    }
    throw UsageError(option + " is one of " + known + ", not \"" + label + "\"");
}

std::array<bool, 16> heardChannels(const std::vector<int>& named) {
    constexpr int drumChannel = 10;
    std::array<bool, 16> heard{};
    for (int channel = 1; channel <= 16; ++channel) {
        // With names given, channel 10 is heard like the rest if listed; a number outside 1 to 16
        // matches no slot.
        heard[static_cast<std::size_t>(channel - 1)] =
            named.empty() ? channel != drumChannel : std::find(named.begin(), named.end(), channel) != named.end();
    }
    return heard;
}

std::vector<std::string> rateChoices() {
    std::vector<std::string> rates;
    for (int denominator = 1; denominator <= 64; denominator *= 2) {
        for (const char* mark : {".", "", "T"}) {
            rates.push_back("1/" + std::to_string(denominator) + mark);
        }
    }
    // Built order is not slowest first: 1/2. lasts 3 quarter notes, 1/1T only about 2.67. The
    // dereferences rely on stepBeatsOf accepting every spelling made above.
    std::stable_sort(rates.begin(), rates.end(),
                     [](const std::string& a, const std::string& b) { return *stepBeatsOf(a) > *stepBeatsOf(b); });
    return rates;
}

std::optional<double> stepBeatsOf(const std::string& rate) {
    std::string digits = rate;
    double factor = 1.0;
    if (!digits.empty() && (digits.back() == 'T' || digits.back() == 't')) {
        factor = 2.0 / 3.0;
        digits.pop_back();
    } else if (!digits.empty() && digits.back() == '.') {
        factor = 1.5;
        digits.pop_back();
    }
    int denominator = 0;
    // At most two digits reach stoi, so it cannot overflow; other text leaves the denominator 0,
    // refused below.
    if (digits.rfind("1/", 0) == 0 && digits.size() > 2 && digits.size() <= 4 &&
        std::all_of(digits.begin() + 2, digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
        denominator = std::stoi(digits.substr(2));
    }
    // A power of two shares no bit with the number below it; 12 & 11 is 8, so 1/12 is refused.
    if (denominator < 1 || denominator > 64 || (denominator & (denominator - 1)) != 0) {
        return std::nullopt;
    }
    // 1/8T gives 4 / 8 * 2/3, a third of a quarter note.
    return 4.0 / denominator * factor;
}
