#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

/** Ends the test process when a scope takes longer than it may: a deadlocked test must fail, not hang CI.
    Threads stuck on each other cannot be unwound, so the only way out is to abort with a line saying why. */
class Watchdog
{
public:
    /** A sanitizer runs a test several times slower, and starts every child process of it much slower, the more
        so on a busy machine: a limit set for a deadlock in a plain build must not take a slow run for one. */
   #if defined (__SANITIZE_THREAD__)
    static constexpr int sanitizerSlowdown = 5;
   #elif defined (__SANITIZE_ADDRESS__)
    static constexpr int sanitizerSlowdown = 3;
   #else
    static constexpr int sanitizerSlowdown = 1;
   #endif

    Watchdog (std::string what, std::chrono::milliseconds limit)
        : description (std::move (what)),
          thread ([this, limit = limit * sanitizerSlowdown]
          {
              std::unique_lock<std::mutex> l (lock);

              if (! finished.wait_for (l, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "\nWatchdog: %s did not finish within %lld ms (deadlock?)\n",
                                description.c_str(), (long long) limit.count());
                  std::fflush (stderr);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            done = true;
        }

        finished.notify_all();
        thread.join();
    }

private:
    std::string description;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;
};
