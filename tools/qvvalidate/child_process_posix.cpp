/*
 * Runs a child program under a time limit, cleans up when the run is terminated, and turns a crash
 * into a line of text. A started child's pid goes into a fixed table until it has been waited for;
 * the termination handler reads that table and a second one of file paths, both guarded by atomics
 * because a handler may take no lock. The two crash handlers serve different modes, one writing to
 * standard error and the other to a result file. They are installed for the same five signals, so
 * the one installed last replaces the other.
 */
#include "tools/qvvalidate/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

// Waits for the child until the deadline; true when it ended, its status
// in `status`. A process descriptor wakes the wait the moment the child
// ends (a check's child often lives a few milliseconds); where the kernel
// has none, a poll whose pause grows to 20 ms.
bool endsBefore(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor >= 0) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ended{descriptor, POLLIN, 0};
            // The cast to milliseconds drops the fraction, so one is added: with 0.4 ms left poll
            // waits 1 ms instead of spinning on 0. The lower bound of 0 matters because a negative
            // timeout makes poll wait without end.
            const int ready = poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(0, left.count() + 1)));
            if (ready > 0 || (ready < 0 && errno != EINTR)) {
                break;
            }
            // One last look without blocking, so that a child which ended right at the deadline
            // still counts as ended.
            if (ready == 0 && std::chrono::steady_clock::now() >= deadline) {
                close(descriptor);
                return waitpid(pid, &status, WNOHANG) == pid;
            }
        }
        close(descriptor);
        return waitpid(pid, &status, 0) == pid;
    }
    // The pauses run 1, 2, 4, 8, 16 and then 20 ms, so a short child is noticed soon and a long
    // one costs few wakeups.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
}

// What a termination signal's handler ends and removes: fixed tables it
// reads without a lock or an allocation.
constexpr std::size_t maxTracked = 64;
// Zero marks a free slot.
std::atomic<pid_t> runningChildren[maxTracked];
constexpr std::size_t pathRoom = 512;
// A slot is claimed as filling before its path is written, so that the handler, which looks only
// at noted slots, does not read half a path.
enum FileSlot : int { slotFree, slotFilling, slotNoted };
std::atomic<int> fileState[maxTracked];
char filePaths[maxTracked][pathRoom];

void trackChild(pid_t pid) {
    for (std::atomic<pid_t>& slot : runningChildren) {
        // Set anew for each slot: a failed exchange overwrites it with the value it found. With
        // all 64 slots taken the child runs untracked.
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid)) {
            return;
        }
    }
}

void untrackChild(pid_t pid) {
    for (std::atomic<pid_t>& slot : runningChildren) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) {
            return;
        }
    }
}

void endChildrenAndLeave(int signal) {
    // Killing comes first for the whole table and waiting second, so that the children end side by
    // side. The files go last, when no tracked child can still write to them.
    for (std::atomic<pid_t>& slot : runningChildren) {
        if (const pid_t pid = slot.load(); pid > 0) {
            kill(pid, SIGKILL);
        }
    }
    for (std::atomic<pid_t>& slot : runningChildren) {
        if (const pid_t pid = slot.load(); pid > 0) {
            waitpid(pid, nullptr, 0); // ended, so that it writes nothing more
        }
    }
    for (std::size_t i = 0; i < maxTracked; ++i) {
        if (fileState[i].load() == slotNoted) {
            unlink(filePaths[i]);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its handler runs, so this one is delivered on return and meets
    // the default action just restored. The parent then sees a run ended by that signal.
    raise(signal);
}

} // namespace

void endChildrenOnTermination() {
    struct sigaction action {};
    action.sa_handler = &endChildrenAndLeave;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The mask holds all three signals, so that a second one cannot interrupt the cleanup the
        // first has begun.
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void noteChildFile(const std::string& path) {
    // Room is needed for the closing zero, so the longest path kept is 511 bytes.
    if (path.size() >= pathRoom) {
        return;
    }
    for (std::size_t i = 0; i < maxTracked; ++i) {
        int free = slotFree;
        if (fileState[i].compare_exchange_strong(free, slotFilling)) {
            std::memcpy(filePaths[i], path.c_str(), path.size() + 1);
            // Stored only after the copy: this is what makes the path visible to the handler.
            fileState[i].store(slotNoted);
            return;
        }
    }
}

// Frees one slot, so a path noted twice must be forgotten twice.
void forgetChildFile(const std::string& path) {
    for (std::size_t i = 0; i < maxTracked; ++i) {
        if (fileState[i].load() == slotNoted && path == filePaths[i]) {
            fileState[i].store(slotFree);
            return;
        }
    }
}

ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments, double seconds) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // The pointers lead into the strings of words, which must stay unchanged until the child
        // is started.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report it through errno.
    if (started != 0) {
        return {ChildEnd::How::NotStarted, started, std::strerror(started)};
    }
    trackChild(pid);
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    const bool ended = endsBefore(pid, deadline, status);
    if (!ended) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie stays behind.
        waitpid(pid, &status, 0);
    }
    untrackChild(pid);
    if (!ended) {
        return {ChildEnd::How::TimedOut, 0, ""};
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return {ChildEnd::How::Crashed, signal, name != nullptr ? name : "signal " + std::to_string(signal)};
    }
    return {ChildEnd::How::Exited, WEXITSTATUS(status), ""};
}

// Throws a filesystem_error where the link cannot be read.
std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

void endQuietlyOnCrash() {}

namespace {

// Only what a signal handler may call: write, then the signal again with
// its default action, so that the run still ends as the crash would.
void sayCrashed(int signal) {
    const char* name = signal == SIGSEGV  ? "Segmentation fault"
                       : signal == SIGBUS ? "Bus error"
                       : signal == SIGFPE ? "Floating point exception"
                       : signal == SIGILL ? "Illegal instruction"
                                          : "Aborted";
    for (const char* part : {"qvvalidate: crashed (", name, ") in ", crashContext(), "\n"}) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, part, std::strlen(part));
    }
    raise(signal);
}

} // namespace

void reportCrashesOnStandardError() {
    struct sigaction action {};
    action.sa_handler = &sayCrashed;
    // Puts the default action back as the handler is entered, which is what lets its raise end the
    // process.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(signal, &action, nullptr);
    }
}

namespace {

int crashFile = -1;
alignas(16) char alternateStack[1 << 16]; // where the handler runs when the stack itself is gone

void put(const char* text) { [[maybe_unused]] const ssize_t written = write(crashFile, text, std::strlen(text)); }

// A fault within a few pages of the stack pointer is the stack running out.
bool nearTheStack([[maybe_unused]] const siginfo_t* info, [[maybe_unused]] const void* context) {
#if defined(__x86_64__)
    const auto* state = static_cast<const ucontext_t*>(context);
    const auto sp = static_cast<std::uintptr_t>(state->uc_mcontext.gregs[REG_RSP]);
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    constexpr std::uintptr_t reach = 1 << 16;
    // Written as additions, since a subtraction could wrap below zero. A null access has at = 0,
    // and 0 + 65536 is far below a usual stack pointer, so it is not taken for an overflow.
    return at + reach > sp && at < sp + reach;
#else
    return false;
#endif
}

void noteCrash(int signal, siginfo_t* info, void* context) {
    put("crash ");
    if (signal == SIGSEGV && nearTheStack(info, context)) {
        put("a stack overflow (the fault lies beside the stack pointer)");
        put(*lastEvent() != '\0' ? "; " : "");
    }
    put(lastEvent());
    put("\n");
    raise(signal); // SA_RESETHAND: now with its default action
}

} // namespace

void noteCrashesIn(const std::string& path) {
    // Without O_CREAT the file must exist already; if it cannot be opened, no handler is installed
    // and crashes end the process as before.
    crashFile = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (crashFile < 0) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &noteCrash;
    // SA_ONSTACK moves the handler to the alternate stack, without which it could not run after a
    // stack overflow. That stack is registered for the calling thread.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(signal, &action, nullptr);
    }
}
