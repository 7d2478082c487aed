// An instance with nothing to do must let the machine sleep. Wake-ups are counted as the process's voluntary
// context switches (a thread going back to sleep after each one) over seconds without audio.

#include "tests/host/lilv/LilvHost.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
long voluntarySwitchesOfAllThreads()
{
    long total = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream status (task.path() / "status");
        std::string key;
        long value = 0;

        while (status >> key)
        {
            if (key == "voluntary_ctxt_switches:" && status >> value)
                total += value;
        }
    }

    return total;
}

double cpuSecondsOfProcess()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

TEST (Lv2Idle, anInstanceWithoutAudioSleeps)
{
    using namespace std::chrono_literals;

    lilvhost::Instance plugin (lilvhost::world());
    ASSERT_TRUE (plugin.valid());
    plugin.run();

    // Start-up work (preset lists, analyses, its log lines) is over, and the timers that run soon again after
    // some work have backed off to their idle intervals (within 1.5 s of their last work).
    std::this_thread::sleep_for (2500ms);

    constexpr int seconds = 5; // many timer rounds: how they fall within the window hardly counts
    const auto before = voluntarySwitchesOfAllThreads();
    const auto cpuBefore = cpuSecondsOfProcess();
    std::this_thread::sleep_for (std::chrono::seconds (seconds));
    const auto cpu = cpuSecondsOfProcess() - cpuBefore;
    const auto wakeUpsPerSecond = (double) (voluntarySwitchesOfAllThreads() - before) / seconds;

    // What remains is about 30 a second: JUCE's timer thread waits at most 100 ms whatever its timers ask (10),
    // and each timer round wakes it a few times and the message thread once, four rounds a second here
    // (the value-tree flush every 500 ms, the log drain and the look for pending work every second). A timer
    // that ran every 50 ms would add twenty rounds, at least 60 wake-ups; a message loop that polled every
    // millisecond, a thousand. A loaded machine wakes the threads no more often: it only preempts them.
    EXPECT_LT (wakeUpsPerSecond, 60.0) << "wake-ups a second, idle";
    // For the record only (a loaded machine makes it vary): the cost of those wake-ups.
    std::cerr << "idle instance: " << wakeUpsPerSecond << " wake-ups a second and " << cpu * 100.0 / seconds
              << " % of a core\n";
}
} // namespace
