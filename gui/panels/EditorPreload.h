#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <thread>

/** Most of the cost of opening the first editor in a process is decoding the embedded pictures and reading the
    system's font list, besides connecting to the display. The first open editor does them at once on a few
    threads, or on its own thread when none can be started. The pictures are then kept while any editor of the
    module is open, so an editor opened meanwhile decodes nothing even after the image cache has let its own
    copies go; the last one to close lets them go, since a host may keep the module loaded for hours with no
    editor open. Every picture is shared by count: one that a living component still holds stays with it. */
namespace EditorPreload
{
    /** Starts a thread running the work; may throw std::system_error, as std::thread's constructor does. */
    using ThreadStarter = std::function<std::thread (std::function<void()>)>;

    /** Held by every open editor. Message thread. */
    class Hold
    {
    public:
        /** Returns when every embedded picture is in the image cache and the font list is read. */
        explicit Hold (const ThreadStarter& startThread = {});
        ~Hold();

    private:
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    /** How many decoded pictures are kept now: none while no editor is open. Message thread. */
    size_t keptPictureCount();
}
