// An instance with nothing to do must let the machine sleep. Wake-ups are counted as the process's voluntary
// context switches (a thread going back to sleep after each one) over a second without audio.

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

    // Start-up work (preset lists, analyses, first timer rounds) is over by then.
    std::this_thread::sleep_for (500ms);

    const auto before = voluntarySwitchesOfAllThreads();
    const auto cpuBefore = cpuSecondsOfProcess();
    std::this_thread::sleep_for (1s);
    const auto cpu = cpuSecondsOfProcess() - cpuBefore;
    const auto wakeUps = voluntarySwitchesOfAllThreads() - before;

    // The few timers that must run wake two threads some tens of times a second; a message loop that polls
    // every millisecond wakes a thousand times.
    EXPECT_LT (wakeUps, 400) << "wake-ups in one idle second";
    // For the record only (a loaded machine makes it vary): the cost of those wake-ups.
    std::cerr << "idle instance: " << wakeUps << " wake-ups and " << cpu * 100.0 << " % of a core in one second\n";
}
} // namespace
