// The guards the kit compiles into Windows modules, in place of the
// runtime's: this program is linked with them too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> made{0};

int slowlyMade() {
    ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
}

int madeOnce() {
    static const int value = slowlyMade();
    return value;
}

TEST(StaticGuardTest, ThreadsThatMeetAStaticAtOnceMakeItOnceAndAllSeeIt) {
    std::atomic<bool> go{false};
    std::vector<int> seen(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            seen[i] = madeOnce();
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), 1);
    for (const int value : seen) {
        EXPECT_EQ(value, 42);
    }
}

int tries = 0;
int failsOnce() {
    if (++tries == 1) {
        throw std::runtime_error("not yet");
    }
    return tries;
}

int madeAfterAFailure() {
    static const int value = failsOnce();
    return value;
}

TEST(StaticGuardTest, AnInitialiserThatThrowsIsTriedAgainByTheNextCall) {
    EXPECT_THROW(madeAfterAFailure(), std::runtime_error);
    EXPECT_EQ(madeAfterAFailure(), 2);
    EXPECT_EQ(madeAfterAFailure(), 2);
}

int inner() {
    static const int value = std::atoi("7") * 2; // made at run time, under its guard
    return value;
}

int outer() {
    static const int value = inner() + 1; // another static made inside this one's making
    return value;
}

TEST(StaticGuardTest, AStaticMadeWhileAnotherIsBeingMadeDoesNotWait) { EXPECT_EQ(outer(), 15); }

} // namespace
