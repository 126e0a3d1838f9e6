#pragma once

#include <string>

// The option library's error texts in our words: "--name: what" becomes
// "--name what", and its words for a missing, a repeated or an unreadable
// value become ours. Anything else stays as it is.
std::string optionErrorInOurWords(const std::string& libraryText);
