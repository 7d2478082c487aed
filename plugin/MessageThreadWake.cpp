#include "plugin/MessageThreadWake.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
 #include <cstdint>
#endif

// The event loop calls a copy of the callback that it took before running it, outside its lock, so it may call
// it after the descriptor was unregistered: the descriptor stays open until that copy is gone, and the owner's
// lifetime keeps a late call from reaching the owner.
struct MessageThreadWake::Descriptor
{
    int fd = -1;

    ~Descriptor()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (fd >= 0)
            ::close (fd);
       #endif
    }
};

MessageThreadWake::MessageThreadWake (const sorrelin::Lifetime& owner, std::function<void()> onWake)
    : mOnWake (owner.bind (std::move (onWake))),
      mTimer (mOnWake)
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        const int fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (fd >= 0)
        {
            auto descriptor = std::make_shared<Descriptor>();
            descriptor->fd = fd;

            juce::LinuxEventLoop::registerFdCallback (fd, [descriptor, call = mOnWake] (int readable)
            {
                std::uint64_t count = 0;
                while (::read (readable, &count, sizeof count) > 0) {}

                call();
            });

            mDescriptor = std::move (descriptor);
        }
    }
   #endif

    mTimer.start (isActive() ? backstopIntervalMs : fallbackIntervalMs);
}

MessageThreadWake::~MessageThreadWake()
{
   #if JUCE_LINUX || JUCE_BSD
    if (mDescriptor != nullptr)
        juce::LinuxEventLoop::unregisterFdCallback (mDescriptor->fd);
   #endif

    mTimer.stop();
}

void MessageThreadWake::wake() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (mDescriptor != nullptr)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (mDescriptor->fd, &one, sizeof one);
    }
   #endif
}
