#include "platform/MessageThreadTimer.h"
#include "platform/Lifetime.h"
#include "platform/Log.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>

namespace sorrelin
{
namespace
{
    std::atomic<int> stopsThatRanOut { 0 };
}

struct MessageThreadTimer::Ticker final : juce::Timer, std::enable_shared_from_this<Ticker>
{
    explicit Ticker (std::function<void()> cb) : callback (std::move (cb)) {}

    // Only on the message thread, or once no message loop runs: see stop().
    ~Ticker() override { stopTimer(); }

    void timerCallback() override
    {
        // The callback may stop its own timer and so drop the last reference elsewhere.
        const auto keep = shared_from_this();
        bound();
    }

    std::function<void()> callback;
    Lifetime lifetime;
    std::function<void()> bound = lifetime.bind ([this] { callback(); });
};

MessageThreadTimer::MessageThreadTimer (std::function<void()> cb) : callback (std::move (cb)) {}

MessageThreadTimer::~MessageThreadTimer()
{
    stop();
}

void MessageThreadTimer::start (int intervalMs)
{
    const std::lock_guard<std::mutex> l (lock);

    if (ticker == nullptr)
        ticker = std::make_shared<Ticker> (callback);

    ticker->startTimer (intervalMs);
}

void MessageThreadTimer::stop()
{
    std::shared_ptr<Ticker> old;

    {
        const std::lock_guard<std::mutex> l (lock);
        old = std::move (ticker);
    }

    if (old == nullptr)
        return;

    old->lifetime.end();
    old->stopTimer();

    // The timer pass that is running now may have picked the juce::Timer already, and it calls it outside its
    // lock: the object goes on the message thread, after that pass. Where nothing can be posted, no loop calls
    // timers any more and it goes here.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([old] {});
}

bool MessageThreadTimer::isRunning() const
{
    const std::lock_guard<std::mutex> l (lock);
    return ticker != nullptr;
}

int MessageThreadTimer::getIntervalMs() const
{
    const std::lock_guard<std::mutex> l (lock);
    return ticker != nullptr ? ticker->getTimerInterval() : 0;
}

void MessageThreadTimer::stopTimerOf (juce::Timer& timer, int timeoutMs)
{
    // A timer pass runs inside one message. While this thread holds the MessageManagerLock, or is the message
    // thread, no message is being handled elsewhere, so no callback is under way and none starts.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        timer.stopTimer();
        return;
    }

    struct Stop
    {
        std::mutex lock;
        std::condition_variable done;
        juce::Timer* timer = nullptr; // null once stopped, here or on the message thread
    };

    auto stop = std::make_shared<Stop>();
    stop->timer = &timer;

    const bool posted = juce::MessageManager::callAsync ([stop]
    {
        const std::lock_guard<std::mutex> l (stop->lock);

        if (stop->timer != nullptr)
            stop->timer->stopTimer();

        stop->timer = nullptr;
        stop->done.notify_all();
    });

    std::unique_lock<std::mutex> l (stop->lock);

    if (posted && stop->done.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return stop->timer == nullptr; }))
        return;

    // The posted stop, should it still come, then finds nothing to do: the timer may be gone by then.
    timer.stopTimer();
    stop->timer = nullptr;

    if (posted)
    {
        stopsThatRanOut.fetch_add (1);
        l.unlock();
        log::notice (juce::String::formatted ("Sorrelin: the message thread did not answer within %d ms; a timer "
                                              "was stopped without it", timeoutMs));
    }
}

int MessageThreadTimer::countStopsThatRanOut()
{
    return stopsThatRanOut.load();
}
}
