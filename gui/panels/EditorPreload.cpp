#include "gui/panels/EditorPreload.h"

#include "SorrelinData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
    struct Picture
    {
        const char* data = nullptr;
        int size = 0;
        juce::Image image;

        juce::int64 cacheKey() const noexcept { return (juce::int64) (juce::pointer_sized_int) data; }
    };

    /** The decoded pictures; released with the framework's other singletons when the module shuts down. */
    struct Keeper : private juce::DeletedAtShutdown
    {
        std::vector<juce::Image> images;

        static Keeper*& instance()
        {
            static Keeper* keeper = nullptr;
            return keeper;
        }

        ~Keeper() override { instance() = nullptr; }
    };

    std::vector<Picture> embeddedPictures()
    {
        std::vector<Picture> pictures;
        for (int i = 0; i < SorrelinData::namedResourceListSize; ++i)
        {
            const auto* name = SorrelinData::namedResourceList[i];
            if (! juce::String (SorrelinData::getNamedResourceOriginalFilename (name)).endsWithIgnoreCase (".png"))
                continue;

            Picture p;
            p.data = SorrelinData::getNamedResource (name, p.size);
            if (p.data != nullptr)
                pictures.push_back (p);
        }
        return pictures;
    }
}

namespace EditorPreload
{
    void run()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (Keeper::instance() != nullptr)
            return;

        auto pictures = embeddedPictures();

        std::vector<Picture*> missing;
        for (auto& p : pictures)
        {
            // The cache key is the data's address, the same key that ImageCache::getFromMemory uses.
            p.image = juce::ImageCache::getFromHashCode (p.cacheKey());
            if (p.image.isNull())
                missing.push_back (&p);
        }

        // Decoding is independent per picture; only the cache, which is not ours, is filled from this thread.
        std::atomic<size_t> next { 0 };
        const auto decode = [&]
        {
            for (size_t i; (i = next.fetch_add (1)) < missing.size();)
                missing[i]->image = juce::ImageFileFormat::loadFrom (missing[i]->data, (size_t) missing[i]->size);
        };

        // The font list is read on first use of any font; nothing else touches fonts until the threads are joined.
        std::vector<std::thread> threads;
        threads.emplace_back ([&] { juce::Font::findAllTypefaceNames(); decode(); });

        const auto helpers = juce::jlimit (0, 2, (int) std::thread::hardware_concurrency() - 2);
        for (int t = 0; t < helpers; ++t)
            threads.emplace_back (decode);

        // Meanwhile this thread makes the other large first-use cost, the connection to the display.
        juce::Desktop::getInstance();
        decode();
        for (auto& t : threads)
            t.join();

        auto* keeper = new Keeper();
        Keeper::instance() = keeper;
        for (auto& p : pictures)
        {
            if (p.image.isNull())
                continue;
            juce::ImageCache::addImageToCache (p.image, p.cacheKey());
            keeper->images.push_back (p.image);
        }
    }
}
