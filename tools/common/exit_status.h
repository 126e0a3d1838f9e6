#pragma once

// The exit statuses both programs give.
inline constexpr int exitSuccess = 0;
// A failure: a test failed, a render could not be done, something unexpected.
inline constexpr int exitFailure = 1;
// What the user typed wrong, or a file that cannot be used at all.
inline constexpr int exitUsage = 2;
