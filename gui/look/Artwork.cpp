/*
 * Finds the named resource's embedded bytes and size, then turns them into an image; the string
 * overload forwards its UTF-8 text here.
 */
#include "gui/look/Artwork.h"

#include "SorrelinData.h"

namespace artwork
{
    juce::Image get (const char* resourceName)
    {
        int size = 0;
        if (const auto* data = SorrelinData::getNamedResource (resourceName, size))
            return juce::ImageCache::getFromMemory (data, size);

        return {};
    }

    juce::Image get (const juce::String& resourceName)
    {
        // Both overloads share one lookup, so a name gives the same picture either way.
        return get (resourceName.toRawUTF8());
    }
}
