#pragma once

#include <string>

// The UTF-16 form of UTF-8 text, as plugin identifiers cross the boundary
// (the document's ids are ASCII or UTF-8). A sequence cut short takes what
// it has.
std::u16string utf16Of(const std::string& text);
