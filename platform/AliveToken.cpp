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
    const std::lock_guard<std::recursive_mutex> lock (state->lock);
    state->alive = false;
}

bool AliveToken::isAlive() const
{
    const std::lock_guard<std::recursive_mutex> lock (state->lock);
    return state->alive;
}

bool AliveToken::post (std::function<void()> task) const
{
    if (! isAlive())
        return false;

    return juce::MessageManager::callAsync ([shared = state, task = std::move (task)]
    {
        const std::lock_guard<std::recursive_mutex> lock (shared->lock);

        if (shared->alive)
            task();
    });
}
}
