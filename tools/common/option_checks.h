#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

// A number as an option gives it: the whole text, finite; else nothing.
std::optional<double> numberOf(const std::string& text);

// A number, or a whole number, from low to high; `rule` says what the option
// is when the number is outside, and `quoted` adds what was given.
CLI::Validator numberFrom(double low, double high, const std::string& rule, bool whole = false, bool quoted = false);
