/*
 * Runs a child program under a time limit through the Win32 calls and turns a crash into an exit
 * code or a line of text. In a child, the exception filter notes the last event in the result
 * file, if one was opened, and ends the process with the exception's code; the parent recognises
 * that code and names it. The in-process filter only prints a line and lets the crash go on. A
 * process has one such filter, so installing either replaces the other.
 */
#include "tools/qvvalidate/child_process.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/utf8_path.h"

namespace {

// Quoted as the C runtime splits a command line.
std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become 1 * 2 + 1
        // = 3 backslashes and the quote, while before other characters they stay as they are.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::string exceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case 0xC0000409: return "stack buffer overrun (fast fail)";
    default: break;
    }
    char text[32];
    snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

HANDLE crashFile = INVALID_HANDLE_VALUE;

void put(const char* text) {
    DWORD written = 0;
    WriteFile(crashFile, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

LONG WINAPI endAtOnce(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    // The exception code names a stack overflow itself.
    if (crashFile != INVALID_HANDLE_VALUE) {
        put("crash ");
        put(lastEvent());
        put("\n");
    }
    // The exception code becomes the exit code, by which runChild tells a crash from an ordinary
    // exit.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments, double seconds) {
    std::wstring line = quoted(utf8Path(program).wstring());
    for (const std::string& argument : arguments) {
        line += L" " + quoted(utf8Path(argument).wstring());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Handles must be
    // inheritable (TRUE) for the redirected standard ones to reach the child.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return {ChildEnd::How::NotStarted, static_cast<int>(GetLastError()), "CreateProcess failed"};
    }
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000));
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only asks for the end; the wait makes sure the child is gone before the
        // caller goes on.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        return {ChildEnd::How::TimedOut, 0, ""};
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // Codes from 0xC0000000 up are system error statuses, such as 0xC0000005 for an access
    // violation. Smaller ones are taken as the program's own exit status.
    if (code >= 0xC0000000u) {
        return {ChildEnd::How::Crashed, static_cast<int>(code), exceptionName(code)};
    }
    return {ChildEnd::How::Exited, static_cast<int>(code), ""};
}

std::string selfPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return utf8Of(std::filesystem::path(std::wstring(path, n)));
}

unsigned long processId() { return GetCurrentProcessId(); }

void endQuietlyOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&endAtOnce);
}

namespace {

// Writes the line and lets the crash go on as it would have.
LONG WINAPI sayCrashed(EXCEPTION_POINTERS* exception) {
    char line[1200];
    const DWORD code = exception != nullptr ? exception->ExceptionRecord->ExceptionCode : 0;
    const int size = std::snprintf(line, sizeof line, "qvvalidate: crashed (%s) in %s\n", exceptionName(code).c_str(),
                                   crashContext());
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::max(size, 0)), &written, nullptr);
    // Passes the exception on to the system's usual handling.
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void reportCrashesOnStandardError() { SetUnhandledExceptionFilter(&sayCrashed); }

// Windows has no termination signal to catch: a console's close ends the
// children with it.
void endChildrenOnTermination() {}
void noteChildFile(const std::string&) {}
void forgetChildFile(const std::string&) {}

void noteCrashesIn(const std::string& path) {
    // Append access alone puts the writes at the end of the file, which must exist already.
    crashFile = CreateFileW(utf8Path(path).wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The exception filter then runs on what is left of an exhausted stack: room kept for it.
    ULONG reserve = 1 << 15;
    // Keeps 32 KiB of the calling thread's stack free for the filter.
    SetThreadStackGuarantee(&reserve);
}
