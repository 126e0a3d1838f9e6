/*
 * Keeps the first offence and the id of the thread that counts behind one mutex. Clearing resets
 * both at once, so a check's thread must clear before it plays and read afterwards.
 */
#include "tools/qvvalidate/sessions/offence_record.h"

#include <mutex>
#include <thread>

namespace {
std::mutex guard; // players on several threads at once
std::string first;
std::thread::id recording = std::this_thread::get_id();
} // namespace

void recordOffence(const std::string& where) {
    const std::lock_guard<std::mutex> lock(guard);
    if (first.empty() && std::this_thread::get_id() == recording) {
        first = where;
    }
}

std::string recordedOffence() {
    const std::lock_guard<std::mutex> lock(guard);
    return first;
}

void clearRecordedOffence() {
    const std::lock_guard<std::mutex> lock(guard);
    first.clear();
    recording = std::this_thread::get_id();
}
