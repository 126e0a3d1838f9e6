#pragma once

#include <cstdint>

// What a module's description document says of one pin, as the build reads
// it into the header that qv_document_header writes: so that a plugin's
// code starts its pins where the document says, and counts an enum's
// choices as the document lists them, without copying either by hand.
struct DocumentPin {
    std::int32_t defaultValue; // what a host sends the pin first; 0 where the document gives none
    std::int32_t choices;      // an enum's number of labels; 0 for other pins
};
