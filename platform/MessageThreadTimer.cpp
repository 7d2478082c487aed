#include "platform/MessageThreadTimer.h"
#include "platform/AliveToken.h"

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
        gated();
    }

    std::function<void()> callback;
    AliveToken alive;
    std::function<void()> gated = alive.guard ([this] { callback(); });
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

    old->alive.invalidate();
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

bool MessageThreadTimer::stopTimerOf (juce::Timer& timer, int timeoutMs)
{
    timer.stopTimer();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return true;

    // The timer pass calls a timer outside its lock, and within one message: a message posted now runs after
    // that pass.
    auto passed = std::make_shared<juce::WaitableEvent>();

    if (! juce::MessageManager::callAsync ([passed] { passed->signal(); }))
        return true;

    return passed->wait (timeoutMs);
}
}
