/*
 * Checks testchild::Process with two modes that this file registers. The tests check that a child
 * is the binary started anew rather than a fork, and that it gets its arguments and its exit code.
 * They also check that a child past its limit is killed, and that an unknown mode ends with 125
 * instead of running the tests.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

namespace
{
    bool markedInParent = false;

    int reportArguments (const std::vector<std::string>& args)
    {
        // Only a forked copy could see the flag set, since it is true only while the parent builds
        // the Process.
        if (markedInParent)
            return 99; // a copy of the parent's memory: forked, not started anew
        // 7 only if both arguments arrive unchanged, the one with a space as a single word.
        return args == std::vector<std::string> { "one", "two words" } ? 7 : 1;
    }

    int sleepForEver (const std::vector<std::string>&)
    {
        // Only a signal ends this child: the parent's SIGKILL past its limit, or the child's own
        // alarm.
        for (;;)
            pause();
    }

    const testchild::Mode reportMode ("report-arguments", &reportArguments);
    const testchild::Mode sleepMode ("sleep-for-ever", &sleepForEver);
}

TEST (TestChildProcess, IsTheTestBinaryStartedAnewWithItsArgumentsAndExitCode)
{
    Watchdog watchdog ("a reporting child", std::chrono::seconds (30));
    markedInParent = true;
    testchild::Process child ("report-arguments", { "one", "two words" }, std::chrono::seconds (20));
    markedInParent = false;

    ASSERT_TRUE (child.started());
    // False even though the child ran correctly, because its exit code is 7, not 0.
    EXPECT_FALSE (child.waitForSuccess());
    EXPECT_EQ (child.outcome(), "exit code 7");
}

TEST (TestChildProcess, AChildPastItsLimitIsKilledAndCountsAsFailed)
{
    Watchdog watchdog ("a child past its limit", std::chrono::seconds (30));
    const auto start = std::chrono::steady_clock::now();
    testchild::Process child ("sleep-for-ever", {}, std::chrono::seconds (1));

    ASSERT_TRUE (child.started());
    EXPECT_FALSE (child.waitForSuccess());
    // This outcome means the parent killed the child at its 1 s limit, before the child's own
    // alarm at 1 + 5 s.
    EXPECT_EQ (child.outcome(), "killed after its time limit");
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));
}

TEST (TestChildProcess, AnUnknownModeFailsInsteadOfRunningTheTests)
{
    Watchdog watchdog ("a child of an unknown mode", std::chrono::seconds (30));
    testchild::Process child ("no-such-mode", {}, std::chrono::seconds (20));

    ASSERT_TRUE (child.started());
    EXPECT_FALSE (child.waitForSuccess());
    // The mode lookup in runIfChild fails and returns 125.
    EXPECT_EQ (child.outcome(), "exit code 125");
}
