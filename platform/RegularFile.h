#pragma once

#include <juce_core/juce_core.h>

namespace sorrelin
{
    /** True for a regular file, following symbolic links: not a folder, a named pipe, a device or a socket,
        whose reading may block forever or never end. */
    bool isRegularFile (const juce::File& file);

    /** Reads a whole regular file of at most maxBytes into dest. Anything else (a named pipe, a device, a link
        to one, a larger file) is refused without reading, and the result says why; dest is then untouched.
        The length read is that of the one file opened, even if the path is replaced meanwhile. */
    juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& dest, size_t maxBytes);
}
