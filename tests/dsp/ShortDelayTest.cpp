/*
 * Tests ShortDelay.process, which delays a block in place by a per-call number of samples. One
 * stream of values 1, 2, 3… is fed in blocks whose delay changes between calls, up to 63. Each
 * output sample must equal the stream read that many samples back. The first 100 undelayed samples
 * give enough history for the longest delay.
 */
#include "dsp/ShortDelay.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ShortDelay, ALongerDelayReadsThePastInputItHeard)
{
    // Whatever delays come one after the other, the output is the input stream read that far back.
    std::vector<float> stream (400);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = (float) i + 1.0f;

    struct Step { int n, delay; };
    ShortDelay d;
    int at = 0;

    for (const Step& step : { Step { 100, 0 }, Step { 30, 5 }, Step { 50, 63 }, Step { 20, 0 }, Step { 70, 2 },
                              Step { 10, 40 }, Step { 1, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "delay " << step.delay << " from " << at);
        std::vector<float> block (stream.begin() + at, stream.begin() + at + step.n);
        d.process (block.data(), step.n, step.delay);

        for (int i = 0; i < step.n; ++i)
            ASSERT_EQ (block[(size_t) i], stream[(size_t) (at + i - step.delay)]) << i;
        at += step.n;
    }
}
