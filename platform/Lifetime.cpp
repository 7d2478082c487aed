#include "platform/Lifetime.h"

#include <juce_events/juce_events.h>

namespace sorrelin
{
Lifetime::Lifetime() : state (std::make_shared<State>())
{
}

Lifetime::~Lifetime()
{
    end();
}

void Lifetime::end()
{
    state->ended = true;

    // Waits for a call under way, unless it runs on this very thread (a call ending its own owner).
    const std::lock_guard<std::recursive_mutex> lock (state->running);
}

bool Lifetime::hasEnded() const
{
    return state->ended.load();
}

bool Lifetime::post (std::function<void()> task) const
{
    if (hasEnded())
        return false;

    return juce::MessageManager::callAsync (bind (std::move (task)));
}
}
