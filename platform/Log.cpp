#include "platform/Log.h"
#include "platform/MessageThreadTimer.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace sorrelin::log
{
namespace
{
    std::mutex writeMutex;
    std::function<void (Priority, const juce::String&)> observer;

    void openSyslogOnce()
    {
        static std::once_flag once;
        // syslog keeps the identity pointer, not the text. A literal would live in this module, and a host that
        // unloads the module (a VST3 and an LV2 build in one process, a plug-in scan) would leave syslog reading
        // unmapped memory; a heap copy outlives the module.
        std::call_once (once, [] { openlog (strdup ("Sorrelin"), LOG_PID, LOG_USER); });
    }

    void write (Priority priority, bool toSyslog, bool toStderr, const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (writeMutex);

        if (toSyslog)
        {
            openSyslogOnce();
            syslog ((int) priority, "%s", line.toRawUTF8());
        }

        if (toStderr)
        {
            std::fputs (line.toRawUTF8(), stderr);
            std::fputc ('\n', stderr);
            std::fflush (stderr);
        }

        if (observer)
            observer (priority, line);
    }

    // Multi-producer queue of fixed slots: producers claim a slot by ticket, fill it and mark it ready; the single
    // consumer (the message thread) takes slots in ticket order.
    struct Slot
    {
        std::atomic<uint32_t> sequence { 0 };
        Priority priority = Priority::notice;
        bool alsoToStderr = false;
        char text[256] = {};
    };

    constexpr uint32_t queueSize = 256;
    std::array<Slot, queueSize> slots;
    std::atomic<uint32_t> writeTicket { 0 };
    uint32_t readTicket = 0; // consumer only
    std::atomic<int> dropped { 0 };
    std::mutex drainMutex;

    struct SlotsInit
    {
        SlotsInit()
        {
            for (uint32_t i = 0; i < queueSize; ++i)
                slots[i].sequence.store (i, std::memory_order_relaxed);
        }
    } slotsInit;
}

void system (Priority priority, const juce::String& line) { write (priority, true, false, line); }
void out (const juce::String& line) { write (Priority::notice, false, true, line); }
void notice (const juce::String& line) { write (Priority::notice, true, true, line); }

void fromAudioThread (Priority priority, bool alsoToStderr, const char* format, ...) noexcept
{
    uint32_t ticket = writeTicket.load (std::memory_order_relaxed);

    for (;;)
    {
        Slot& slot = slots[ticket % queueSize];
        const uint32_t sequence = slot.sequence.load (std::memory_order_acquire);

        if (sequence == ticket)
        {
            if (writeTicket.compare_exchange_weak (ticket, ticket + 1, std::memory_order_relaxed))
            {
                va_list args;
                va_start (args, format);
                std::vsnprintf (slot.text, sizeof (slot.text), format, args);
                va_end (args);
                slot.priority = priority;
                slot.alsoToStderr = alsoToStderr;
                slot.sequence.store (ticket + 1, std::memory_order_release);
                return;
            }
        }
        else if (sequence < ticket)
        {
            dropped.fetch_add (1, std::memory_order_relaxed); // full: the consumer is behind
            return;
        }
        else
        {
            ticket = writeTicket.load (std::memory_order_relaxed);
        }
    }
}

int drain()
{
    const std::lock_guard<std::mutex> lock (drainMutex);
    int written = 0;

    for (;;)
    {
        Slot& slot = slots[readTicket % queueSize];

        if (slot.sequence.load (std::memory_order_acquire) != readTicket + 1)
            return written;

        const juce::String line (slot.text);
        const Priority priority = slot.priority;
        const bool alsoToStderr = slot.alsoToStderr;
        slot.sequence.store (readTicket + queueSize, std::memory_order_release);
        ++readTicket;

        write (priority, true, alsoToStderr, line);
        ++written;
    }
}

int droppedLines() noexcept { return dropped.load (std::memory_order_relaxed); }

void setObserverForTests (std::function<void (Priority, const juce::String&)> newObserver)
{
    const std::lock_guard<std::mutex> lock (writeMutex);
    observer = std::move (newObserver);
}

struct DrainHolder::DrainTimer
{
    static constexpr int busyInterval = 100, idleInterval = 1000;

    // The last holder may go on any thread (a host destroys plug-in instances on its own): the timer is one
    // that any thread may stop.
    DrainTimer() { timer.start (busyInterval); instance = this; }
    ~DrainTimer() { instance = nullptr; timer.stop(); drain(); }

    // Lines come in bursts, mostly none for hours: look again soon after some, and back off to a second while
    // none come, so that an idle process is not woken ten times a second for nothing.
    void tick()
    {
        const int interval = drain() > 0 ? busyInterval : juce::jmin (idleInterval, timer.getIntervalMs() * 2);
        if (interval != timer.getIntervalMs())
            timer.start (interval);
    }

    int interval() const { return timer.getIntervalMs(); }

    static inline DrainTimer* instance = nullptr; // message thread

    MessageThreadTimer timer { [this] { tick(); } };
};

int drainIntervalForTests()
{
    return DrainHolder::DrainTimer::instance != nullptr ? DrainHolder::DrainTimer::instance->interval() : 0;
}

DrainHolder::DrainHolder() = default;
DrainHolder::~DrainHolder() = default;
}
