#include "plugin/PluginProcessor.h"

// The clip lamp shows mClipCount != 0 and the readout shows mPeakHoldDb; they must agree after a reset that
// lands while a block is metered. The audio thread counts a clip for every channel of every block while the
// held peak is above 0 dB; the reset clears the peak and then the count. Two fields cannot change together
// without a lock, so each side checks the other's after its own stores:
// - a clip counted from a held peak read before the reset would stay lit over the new readout: the audio
//   thread takes the count back when it finds the peak cleared after its increment;
// - a block's peak above 0 dB held after the peak was cleared but counted before the count was: the reset
//   finds it held after its stores and lights the lamp for it.
// Only the audio thread raises the count and writes a peak above the cleared one, so the exchanges below fail
// only where the other side has already set things right. The orders are sequentially consistent where one
// side must see the other's earlier store; the held peak is stored only when it rises, rarely.

void SorrelinAudioProcessor::holdPeakAndCountClip (float peakDb) noexcept
{
    if (peakDb > mPeakHoldDb.load (std::memory_order_relaxed))
        mPeakHoldDb.store (peakDb);

    if (mPeakHoldDb.load (std::memory_order_relaxed) <= 0.0f)
        return;

    int counted = mClipCount.fetch_add (1) + 1;
    if (mPeakHoldDb.load() <= 0.0f)
        mClipCount.compare_exchange_strong (counted, counted - 1);
}

void SorrelinAudioProcessor::resetClipHold() noexcept
{
    mPeakHoldDb.store (-144.0f);
    mClipCount.store (0);

    if (mPeakHoldDb.load() > 0.0f)
    {
        int none = 0;
        mClipCount.compare_exchange_strong (none, 1);
    }
}
