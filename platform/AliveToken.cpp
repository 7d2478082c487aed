#include "platform/AliveToken.h"

#include <juce_events/juce_events.h>

namespace sorrelin
{
AliveToken::AliveToken() : state (std::make_shared<State>())
{
}

AliveToken::~AliveToken()
{
    invalidate();
}

void AliveToken::invalidate()
{
    state->alive = false;

    // Waits for a task that is running, unless it runs on this very thread (a task destroying its owner).
    const std::lock_guard<std::recursive_mutex> lock (state->running);
}

bool AliveToken::isAlive() const
{
    return state->alive.load();
}

bool AliveToken::post (std::function<void()> task) const
{
    if (! isAlive())
        return false;

    return juce::MessageManager::callAsync (guard (std::move (task)));
}
}
