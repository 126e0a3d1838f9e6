/*
 * Converts UTF-8 to UTF-16 by reading the sequence length from the lead byte and folding in six
 * bits per following byte, without validating them.
 */
#include "host/utf16_text.h"

std::u16string utf16Of(const std::string& text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        int more = 0;
        if (byte >= 0xF0) {
            code = byte & 0x07;
            more = 3;
        } else if (byte >= 0xE0) {
            code = byte & 0x0F;
            more = 2;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            more = 1;
        }
        ++i;
        for (; more > 0 && i < text.size(); --more, ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        // Past 0xFFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper bits
        // 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    return result;
}
