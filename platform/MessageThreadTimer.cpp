#include "platform/MessageThreadTimer.h"
#include "platform/Lifetime.h"

#include <juce_events/juce_events.h>

namespace sorrelin
{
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
        old = ticker;
    }

    if (old == nullptr)
        return;

    // The ticker stays in place until a callback under way has returned: one that starts the timer again to set
    // its next interval restarts this ticker, which is stopped below, not a new one behind the stop.
    old->lifetime.end();

    {
        const std::lock_guard<std::mutex> l (lock);

        if (ticker == old)
            ticker = nullptr;
    }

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
}
