#pragma once

/** Most of the cost of opening the first editor in a process is decoding the embedded pictures and reading the
    system's font list, besides connecting to the display. This does them at once on a few threads. The pictures are then kept for the life of the
    module, so the look-and-feel and the widgets find them in the image cache, and an editor opened later, even
    after the cache has let its own copies go, decodes nothing. */
namespace EditorPreload
{
    /** Message thread. Returns when every embedded picture is in the image cache and the font list is read. */
    void run();
}
