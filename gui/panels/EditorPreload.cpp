#include "gui/panels/EditorPreload.h"

#include "SorrelinData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <system_error>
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

    /** The decoded pictures while an editor is open; released with the framework's other singletons if the
        module shuts down first. */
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

    int holders = 0;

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

    /** Joins what it started on every way out: a joinable thread destroyed unjoined ends the process. */
    struct Workers
    {
        explicit Workers (const EditorPreload::ThreadStarter& s) : startThread (s) { threads.reserve (3); }

        ~Workers()
        {
            for (auto& t : threads)
                if (t.joinable())
                    t.join();
        }

        /** False when the system has no thread to give (a host at its limit); the caller then does the work. */
        bool start (std::function<void()> work)
        {
            try
            {
                threads.push_back (startThread != nullptr ? startThread (std::move (work)) : std::thread (std::move (work)));
                return true;
            }
            catch (const std::system_error&)
            {
                return false;
            }
        }

        const EditorPreload::ThreadStarter& startThread;
        std::vector<std::thread> threads;
    };

    void preload (const EditorPreload::ThreadStarter& startThread)
    {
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

        {
            Workers workers (startThread);

            const auto helpers = juce::jlimit (0, 2, (int) std::thread::hardware_concurrency() - 2);
            for (int t = 0; t < helpers; ++t)
                if (! workers.start (decode))
                    break;

            // Meanwhile this thread makes the other large first-use cost, the connection to the display, before
            // any thread maps font files: it loads the X libraries, and a library the loader maps where another
            // thread's font file was mapped shows ThreadSanitizer a race on its first lock that is none.
            juce::Desktop::getInstance();

            // The font list is read on first use of any font; nothing else touches fonts until the threads are
            // joined.
            if (! workers.start ([&] { juce::Font::findAllTypefaceNames(); decode(); }))
                juce::Font::findAllTypefaceNames();
            decode();
        }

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

namespace EditorPreload
{
    Hold::Hold (const ThreadStarter& startThread)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (Keeper::instance() == nullptr)
            preload (startThread);

        ++holders;
    }

    Hold::~Hold()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        // Only this list's references go: the cache drops a picture once nobody else holds it.
        if (--holders == 0)
            delete Keeper::instance();
    }

    size_t keptPictureCount()
    {
        const auto* keeper = Keeper::instance();
        return keeper != nullptr ? keeper->images.size() : 0;
    }
}
