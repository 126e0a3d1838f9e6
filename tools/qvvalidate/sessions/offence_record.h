#pragma once

#include <string>

// The first real-time offence that any session of this process met, with
// where: a check that plays sessions for its own ends hands what it saw on
// to realtime.processing, so that every block any check plays is watched.
// Only the offences of the thread that cleared the record count: on a fresh
// thread a check starts, the first touch of the module's thread-local
// storage is the system's allocation, made once.
void recordOffence(const std::string& where);
// Empty when none was met since the last clear.
std::string recordedOffence();
void clearRecordedOffence();
