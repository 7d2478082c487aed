/*
 * Checks that the editor preload keeps every embedded PNG decoded while at least one editor or
 * Hold is alive, and drops them all when the last one goes. The first test opens editors on two
 * processors and closes them one at a time. It then checks that a picture taken in the meantime
 * survives a cache release, and that a later editor keeps the pictures again. The second test
 * injects a thread starter that refuses after a set number of threads, and checks that every
 * picture still ends up cached and kept. The two helpers walk the binary-data resource list to
 * give the expected count and cache state.
 */
#include "gui/look/Artwork.h"
#include "gui/panels/EditorPreload.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include "SorrelinData.h"

#include <gtest/gtest.h>
#include <system_error>

namespace
{
    // Counts resources whose original filename ends in .png, in any case; the preload is expected
    // to keep exactly this many.
    size_t embeddedPictureCount()
    {
        size_t count = 0;
        for (int i = 0; i < SorrelinData::namedResourceListSize; ++i)
            if (juce::String (SorrelinData::getNamedResourceOriginalFilename (SorrelinData::namedResourceList[i]))
                    .endsWithIgnoreCase (".png"))
                ++count;
        return count;
    }

    /** Whether every embedded picture is decoded in the image cache. */
    bool everyPictureIsCached()
    {
        for (int i = 0; i < SorrelinData::namedResourceListSize; ++i)
        {
            const auto* name = SorrelinData::namedResourceList[i];
            if (! juce::String (SorrelinData::getNamedResourceOriginalFilename (name)).endsWithIgnoreCase (".png"))
                continue;
            int size = 0;
            const auto* data = SorrelinData::getNamedResource (name, size);
            // The cache is looked up with the resource's data pointer as hash code, so a picture
            // only counts as cached if it was stored under that same key.
            if (! juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid())
                return false;
        }
        return true;
    }

    // Has the thread-starter shape but never starts a thread: it throws the error std::thread
    // raises when the system cannot create one.
    std::thread refuse (std::function<void()>)
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    }
}

TEST (EditorPreload, KeepsThePicturesWhileAnyEditorIsOpenAndNoLonger)
{
    // The kept count is process-wide, so this needs no editor or Hold left open from an earlier
    // test.
    ASSERT_EQ (EditorPreload::keptPictureCount(), 0u) << "no editor is open yet";
    const auto pictures = embeddedPictureCount();
    // With no PNGs the count would be 0 and every equality below would hold without proving
    // anything.
    ASSERT_GT (pictures, 100u);

    SorrelinAudioProcessor first, second;
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
    // Two open editors still keep one set of pictures, not two.
    EXPECT_EQ (EditorPreload::keptPictureCount(), pictures);

    // A picture a component took while the editors were open, as a panel takes its background.
    auto background = artwork::get ("background_png");
    ASSERT_TRUE (background.isValid());

    a = nullptr;
    EXPECT_EQ (EditorPreload::keptPictureCount(), pictures) << "another instance's editor is still open";
    b = nullptr;
    EXPECT_EQ (EditorPreload::keptPictureCount(), 0u);

    // Drops cache entries that no one else references; `background` holds its own reference, so it
    // must stay valid.
    juce::ImageCache::releaseUnusedImages();
    EXPECT_TRUE (background.isValid()) << "a picture still held stays with its holder";
    // A non-zero alpha at the centre shows the pixels are still there, not just a valid handle.
    EXPECT_GT (background.getPixelAt (background.getWidth() / 2, background.getHeight() / 2).getAlpha(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> again (first.createEditor());
    EXPECT_EQ (EditorPreload::keptPictureCount(), pictures) << "a later editor keeps them again";
}

TEST (EditorPreload, DecodesOnTheCallingThreadWhenNoThreadCanBeStarted)
{
    struct Case { const char* name; int threadsGiven; };
    for (const auto& c : { Case { "none", 0 }, Case { "one", 1 }, Case { "two", 2 } })
    {
        SCOPED_TRACE (c.name);
        juce::ImageCache::releaseUnusedImages(); // nothing left over to find in the cache
        int calls = 0;
        const EditorPreload::ThreadStarter starter = [&] (std::function<void()> work)
        {
            // `calls` counts refused requests too, so `calls > threadsGiven` proves at least one
            // request was turned down.
            if (calls++ >= c.threadsGiven)
                return refuse (std::move (work));
            return std::thread (std::move (work));
        };

        std::unique_ptr<EditorPreload::Hold> hold;
        // Construction must not throw even when every thread is refused.
        EXPECT_NO_THROW (hold = std::make_unique<EditorPreload::Hold> (starter));
        // Up to two helpers beside the font thread, fewer on a small machine.
        if (c.threadsGiven < 1 + juce::jlimit (0, 2, (int) std::thread::hardware_concurrency() - 2))
        {
            EXPECT_GT (calls, c.threadsGiven) << "a thread was refused";
        }
        // Checked straight after construction, so the pictures must be decoded before the Hold's
        // constructor returns, whatever threads it got.
        EXPECT_EQ (EditorPreload::keptPictureCount(), embeddedPictureCount());
        EXPECT_TRUE (everyPictureIsCached());
        hold = nullptr;
        EXPECT_EQ (EditorPreload::keptPictureCount(), 0u);
    }
}
