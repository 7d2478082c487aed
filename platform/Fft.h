#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

/** Magnitude spectrum of a real block of fixed size, in the scaling that the harmonics
    analysis reads (that of the packed real FFT on macOS):

    - result[k] for 1 <= k < N/2 is the amplitude of the block's component on bin k, so a
      sinusoid A sin (2 pi k n / N + phi) reads A;
    - result[0] packs DC and Nyquist together: 2 sqrt (m0^2 + m1^2), with m0 the mean of the
      samples and m1 the mean of the samples with alternating signs.

    The transform and its work buffers are made once by the constructor; magnitudes()
    allocates nothing.
*/
class RealFft
{
public:
    explicit RealFft (int log2Size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    /** block: getSize() samples; result: room for getSize() / 2 values. */
    void magnitudes (const float* block, float* result) noexcept;

private:
    int size;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<std::complex<float>> timeDomain, frequencyDomain;
};
