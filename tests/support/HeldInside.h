#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/** Holds a thread inside a call until another thread has begun to end what the call works for (stop a timer,
    destroy an instance), and long enough after that for an end that does not wait for the call to return:
    endedWhileInside then says whether the end came back while the call still ran. */
struct HeldInside
{
    std::atomic<bool> inside { false }, ending { false }, ended { false }, endedWhileInside { false };

    /** How long the call stays once the end has begun: longer than the end takes without waiting for it, and
        longer than any bounded wait of the end that is not meant to be the one that keeps it waiting. */
    std::chrono::milliseconds holdAfterEnding { 100 };

    /** From inside the call to hold. */
    void hold()
    {
        inside = true;
        while (! ending)
            std::this_thread::yield();

        std::this_thread::sleep_for (holdAfterEnding);
        endedWhileInside = ended.load();
    }

    /** A thread that runs `end` once a call is held. */
    std::thread endWith (std::function<void()> end)
    {
        return std::thread ([this, end = std::move (end)]
        {
            while (! inside)
                std::this_thread::yield();

            ending = true;
            end();
            ended = true;
        });
    }
};
