#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** Hands the newest value of T (a filter design, a settings record) from any number of
    writer threads to one reader, the audio thread, without locks or waiting.

    Writers call publish() from any thread, the audio thread included, also several at
    once. The reader calls takeLatest() once per block: it gets the newest value that was
    completely published since its last successful take, never a torn one. An older value
    overtaken by a newer publish before the reader took it is skipped (the reader only
    wants the newest), but no publish is lost: a take that races a publish and misses it
    leaves it for the next take.

    How: values live in a ring of slots. A writer claims a slot no one else is writing and
    that does not hold the newest value, writes it under the slot's sequence counter, then
    raises `latest` (generation and slot) if its generation is newer. Slots hold their
    words in relaxed atomics, so the reader's optimistic copy is race-free; the sequence
    counter tells it whether the copy is whole. A writer never waits for another: with at
    most slotCount − 1 writers at once, one pass over the ring always finds a free slot.
*/
template <typename T>
class SharedDesign
{
    static_assert (std::is_trivially_copyable_v<T>, "SharedDesign copies values as raw bytes");

public:
    static constexpr int slotCount = 16;

    SharedDesign() noexcept = default;
    SharedDesign (const SharedDesign&) = delete;
    SharedDesign& operator= (const SharedDesign&) = delete;

    void publish (const T& value) noexcept
    {
        const std::uint64_t generation = nextGeneration.fetch_add (1, std::memory_order_relaxed) + 1;
        const std::uint32_t start = (std::uint32_t) generation;

        for (std::uint32_t attempt = 0;; ++attempt)
        {
            const std::uint32_t index = (start + attempt) % (std::uint32_t) slotCount;
            Slot& slot = slots[index];

            if (slot.owned.exchange (true, std::memory_order_acquire))
                continue;

            // The slot that holds the newest value is never overwritten, so `latest`
            // always names a slot whose content matches it.
            if (slotOf (latest.load (std::memory_order_acquire)) == index)
            {
                slot.owned.store (false, std::memory_order_release);
                continue;
            }

            slot.write (value, generation);
            raiseLatest (generation, index);
            slot.owned.store (false, std::memory_order_release);
            return;
        }
    }

    /** Reader only. True, with the value in out, when a value newer than the last one
        taken was published; false (out untouched) otherwise.
    */
    bool takeLatest (T& out) noexcept
    {
        std::uint64_t generation = 0;

        if (! readLatest (out, generation) || generation == lastTaken)
            return false;

        lastTaken = generation;
        return true;
    }

    /** Reader only. Copies the newest published value without consuming it; false when
        nothing was published yet.
    */
    bool peekLatest (T& out) noexcept
    {
        std::uint64_t generation = 0;
        return readLatest (out, generation);
    }

private:
    static constexpr std::size_t wordCount = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);
    static constexpr int slotBits = 8;

    static std::uint32_t slotOf (std::uint64_t packed) noexcept { return (std::uint32_t) (packed & ((1u << slotBits) - 1u)); }
    static std::uint64_t generationOf (std::uint64_t packed) noexcept { return packed >> slotBits; }

    struct alignas (64) Slot
    {
        std::atomic<bool> owned { false };
        // 2·generation once the value of that generation is whole, odd while it is written.
        std::atomic<std::uint64_t> sequence { 0 };
        std::array<std::atomic<std::uint64_t>, wordCount> words {};

        void write (const T& value, std::uint64_t generation) noexcept
        {
            std::uint64_t buffer[wordCount] = {};
            std::memcpy (buffer, &value, sizeof (T));

            sequence.store (2 * generation + 1, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);

            for (std::size_t i = 0; i < wordCount; ++i)
                words[i].store (buffer[i], std::memory_order_relaxed);

            sequence.store (2 * generation, std::memory_order_release);
        }

        bool read (T& out, std::uint64_t generation) const noexcept
        {
            std::uint64_t buffer[wordCount];

            if (sequence.load (std::memory_order_acquire) != 2 * generation)
                return false;

            for (std::size_t i = 0; i < wordCount; ++i)
                buffer[i] = words[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) != 2 * generation)
                return false;

            std::memcpy (&out, buffer, sizeof (T));
            return true;
        }
    };

    void raiseLatest (std::uint64_t generation, std::uint32_t index) noexcept
    {
        const std::uint64_t packed = (generation << slotBits) | index;
        std::uint64_t current = latest.load (std::memory_order_relaxed);

        while (generationOf (current) < generation)
            if (latest.compare_exchange_weak (current, packed, std::memory_order_release, std::memory_order_relaxed))
                return;
    }

    // A failed copy means `latest` moved on while it was read; the value it moved to is
    // read on the next try. After a few tries under heavy publishing the reader gives up
    // for this call; the newest value stays for the next one.
    bool readLatest (T& out, std::uint64_t& generation) const noexcept
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const std::uint64_t packed = latest.load (std::memory_order_acquire);
            generation = generationOf (packed);

            if (generation == 0)
                return false;

            if (slots[slotOf (packed)].read (out, generation))
                return true;
        }

        return false;
    }

    std::array<Slot, slotCount> slots;
    std::atomic<std::uint64_t> nextGeneration { 0 };
    std::atomic<std::uint64_t> latest { 0 };
    std::uint64_t lastTaken = 0;
};
