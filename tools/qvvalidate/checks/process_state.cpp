/*
 * Takes a picture of the state a process shares among its modules and puts into words what differs
 * between two such pictures. ProcessState::now() fills one and changes() compares two; both must
 * be taken on the same thread, as the floating-point control words belong to the calling thread.
 * Handlers are stored by position, so now(), the table of watched signals and signalName() have to
 * keep one order. Threads and open handles are listed apart from this, with one implementation for
 * Windows and one that reads /proc, and startedSince() picks out the threads that are new.
 */
#include "tools/qvvalidate/checks/process_state.h"

#include <xmmintrin.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#endif

namespace {

struct WatchedSignal {
    int number;
    const char* name;
};
// Gives the number and its spelling from one word, so the two can't drift apart: QV_SIGNAL(SIGINT)
// becomes { SIGINT, "SIGINT" }.
#define QV_SIGNAL(name)                                                                                                \
    WatchedSignal { name, #name }
constexpr WatchedSignal watchedSignals[] = {
    QV_SIGNAL(SIGINT),  QV_SIGNAL(SIGTERM), QV_SIGNAL(SIGABRT), QV_SIGNAL(SIGFPE),
    QV_SIGNAL(SIGSEGV), QV_SIGNAL(SIGILL),
#if !defined(_WIN32)
    QV_SIGNAL(SIGHUP),  QV_SIGNAL(SIGQUIT), QV_SIGNAL(SIGBUS),  QV_SIGNAL(SIGPIPE),
    QV_SIGNAL(SIGCHLD), QV_SIGNAL(SIGALRM), QV_SIGNAL(SIGUSR1), QV_SIGNAL(SIGUSR2),
#endif
};
#undef QV_SIGNAL

// The address is only ever compared, never called, so an integer will do for every kind of
// handler.
std::uintptr_t handlerOf(int signal) {
#if defined(_WIN32)
    // The C runtime has no way to ask but to set: the old one is put back at once.
    const auto old = std::signal(signal, SIG_DFL);
    std::signal(signal, old);
    return reinterpret_cast<std::uintptr_t>(old);
#else
    struct sigaction action {};
    // With no new action given, sigaction only reports the present one. The flag then tells which
    // of the two handler fields was set, as they may share storage.
    sigaction(signal, nullptr, &action);
    return (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(action.sa_sigaction)
                                               : reinterpret_cast<std::uintptr_t>(action.sa_handler);
#endif
}

std::string signalName(std::size_t index) {
    // The index one past the table is the Windows filter, which now() appends after the signals.
    return index < std::size(watchedSignals) ? std::string("the handler of ") + watchedSignals[index].name
                                             : "the unhandled-exception filter";
}

// The bits of the SSE control word, as a finding names them.
struct ModeBit {
    std::uint32_t mask;
    const char* name;
    bool onOrOff; // one bit, said to turn on or off; else a field that changed
};
// The low six bits, the sticky exception flags, are in no mask: ordinary arithmetic sets them, so
// they would differ without anyone having changed the mode.
constexpr ModeBit mxcsrBits[] = {{0x8000, "flush-to-zero", true},
                                 {0x0040, "denormals-are-zero", true},
                                 {0x6000, "the SSE rounding mode", false},
                                 {0x1F80, "the SSE exception masks", false}};

} // namespace

ProcessState ProcessState::now() {
    ProcessState state;
    state.mxcsr = _mm_getcsr();
    __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
    const char* locale = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since a later setlocale call may overwrite the text the pointer leads to.
    state.locale = locale != nullptr ? locale : "";
    std::error_code error;
    // With an error code the call doesn't throw: a directory that cannot be read is recorded as an
    // empty path.
    state.workingDirectory = utf8Of(std::filesystem::current_path(error));
    for (const WatchedSignal& signal : watchedSignals) {
        state.handlers.push_back(handlerOf(signal.number));
    }
#if defined(_WIN32)
    // The filter, too, can only be read by setting another, so the old one goes straight back.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(filter);
    state.handlers.push_back(reinterpret_cast<std::uintptr_t>(filter));
#endif
    return state;
}

std::string changes(const ProcessState& before, const ProcessState& after) {
    std::string said;
    const auto say = [&](const std::string& change) { said += (said.empty() ? "" : "; ") + change; };
    for (const ModeBit& bit : mxcsrBits) {
        // Each field is compared alone: from 0x1F80 to 0x9F80 only the 0x8000 bit differs, which
        // gives "flush-to-zero turned on" and nothing about the masks.
        const std::uint32_t was = before.mxcsr & bit.mask, is = after.mxcsr & bit.mask;
        if (was != is) {
            say(std::string(bit.name) + (!bit.onOrOff ? " changed" : is != 0 ? " turned on" : " turned off"));
        }
    }
    if (before.x87Control != after.x87Control) {
        say("the x87 control word changed");
    }
    if (before.locale != after.locale) {
        say("the locale changed from \"" + before.locale + "\" to \"" + after.locale + "\"");
    }
    if (before.workingDirectory != after.workingDirectory) {
        say("the working directory changed from \"" + before.workingDirectory + "\" to \"" + after.workingDirectory +
            "\"");
    }
    // Only positions that both lists have are compared, so a default-made state with no handlers
    // reports none replaced.
    for (std::size_t i = 0; i < std::min(before.handlers.size(), after.handlers.size()); ++i) {
        if (before.handlers[i] != after.handlers[i]) {
            say(signalName(i) + " was replaced");
        }
    }
    return said;
}

std::vector<ThreadInfo> startedSince(const std::vector<ThreadInfo>& before, const std::vector<ThreadInfo>& after) {
    std::vector<ThreadInfo> started;
    for (const ThreadInfo& thread : after) {
        // Threads are matched by id alone: one that was merely renamed is not new, and one that
        // has ended is not mentioned.
        if (std::none_of(before.begin(), before.end(), [&](const ThreadInfo& old) { return old.id == thread.id; })) {
            started.push_back(thread);
        }
    }
    return started;
}

#if defined(_WIN32)

std::optional<std::vector<ThreadInfo>> threadsNow() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<ThreadInfo> threads;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, whatever process id it was asked for, so
        // other processes' threads are sifted out here.
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            threads.push_back({entry.th32ThreadID, ""});
        }
    }
    CloseHandle(snapshot);
    return threads;
}

// Where GetProcessHandleCount answers 0 (wine): the handle values that name
// something, probed upwards from the lowest, which is where a new handle
// goes, until a long run names nothing. (The system's list of every
// process's handles would say it too, but asking for it while processes
// end has brought wine's server down.)
int handlesProbed() {
    constexpr int emptyRun = 1024;
    int count = 0;
    // Handle values are multiples of 4. If the highest in use is 400, the probe gives up after
    // 1,024 misses, from 404 to 4,496.
    for (std::uintptr_t value = 4, empty = 0; empty < emptyRun; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            empty = 0;
        } else {
            ++empty;
        }
    }
    return count;
}

int openHandles() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
        return static_cast<int>(count);
    }
    return handlesProbed();
}

#else

std::optional<std::vector<ThreadInfo>> threadsNow() {
    std::error_code error;
    std::vector<ThreadInfo> threads;
    for (auto task = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
        // A thread may end while the list is read; its name then can't be read and stays empty,
        // but its id is still listed.
        std::ifstream comm(task->path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads.push_back({std::stoull(task->path().filename().string()), name});
    }
    // An error ends the loop early, so the partial list is dropped: compared with a full one, it
    // would make old threads look new.
    if (error) {
        return std::nullopt;
    }
    return threads;
}

int openHandles() {
    std::error_code error;
    int count = 0;
    for (auto entry = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        ++count;
    }
    // The iterator holds a descriptor of its own on the directory while it reads, and finds it
    // there: 5 entries mean 4 open.
    return error ? -1 : count - 1; // not the one that lists them
}

#endif
