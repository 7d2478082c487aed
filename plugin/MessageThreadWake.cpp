#include "plugin/MessageThreadWake.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
 #include <cstdint>
#endif

// The event loop calls a copy of the callback that it took before running it: the descriptor and the callback
// live on in the state until that copy is gone, and the closed flag stops a call that comes after the owner.
struct MessageThreadWake::State
{
    int fd = -1;
    std::atomic<bool> closed { false };
    std::function<void()> onWake;

    ~State()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (fd >= 0)
            ::close (fd);
       #endif
    }
};

MessageThreadWake::MessageThreadWake (std::function<void()> onWake)
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    const int fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return;

    auto state = std::make_shared<State>();
    state->fd = fd;
    state->onWake = std::move (onWake);

    juce::LinuxEventLoop::registerFdCallback (fd, [state] (int descriptor)
    {
        std::uint64_t count = 0;
        while (::read (descriptor, &count, sizeof count) > 0) {}

        if (! state->closed.load())
            state->onWake();
    });

    mState = std::move (state);
   #else
    juce::ignoreUnused (onWake);
   #endif
}

MessageThreadWake::~MessageThreadWake()
{
   #if JUCE_LINUX || JUCE_BSD
    if (mState == nullptr)
        return;

    mState->closed = true;
    juce::LinuxEventLoop::unregisterFdCallback (mState->fd);
   #endif
}

void MessageThreadWake::wake() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (mState != nullptr)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (mState->fd, &one, sizeof one);
    }
   #endif
}
