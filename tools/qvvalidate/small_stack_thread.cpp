#include "tools/qvvalidate/small_stack_thread.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace {

#if defined(_WIN32)
DWORD WINAPI runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}
#else
// A stack of its own for a crash handler: one that overflows the thread's
// stack leaves it none to run on.
thread_local char alternateStack[1 << 16];

void* runWork(void* work) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    (*static_cast<const std::function<void()>*>(work))();
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    return nullptr;
}
#endif

} // namespace

void runOnThreadWithStack(std::size_t bytes, const std::function<void()>& work) {
    void* argument = const_cast<std::function<void()>*>(&work);
#if defined(_WIN32)
    HANDLE thread = CreateThread(nullptr, bytes, &runWork, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        work(); // no thread to be had: here, rather than not at all
        return;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &runWork, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
#endif
}
