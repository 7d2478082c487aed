#pragma once

/** Marks the calling thread as inside one of the host's processing callbacks for as long as it lives. A call
    that a host may also make from there (a program change) then knows it must neither wait nor allocate. */
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept : previous (inside()) { inside() = true; }
    ~AudioThreadScope() { inside() = previous; }

    static bool isActive() noexcept { return inside(); }

private:
    static bool& inside() noexcept
    {
        static thread_local bool flag = false;
        return flag;
    }

    const bool previous;

    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;
};
