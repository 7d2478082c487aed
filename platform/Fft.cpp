#include "Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

RealFft::RealFft (int log2Size)
    : size (1 << log2Size),
      fft (std::make_unique<juce::dsp::FFT> (log2Size)),
      timeDomain ((size_t) size),
      frequencyDomain ((size_t) size)
{
}

RealFft::~RealFft() = default;

void RealFft::magnitudes (const float* block, float* result) noexcept
{
    if (size < 2)
        return;

    // The complex transform on preallocated buffers: JUCE's real-only entry point takes
    // scratch space from the heap for large sizes.
    for (int n = 0; n < size; ++n)
        timeDomain[(size_t) n] = { block[n], 0.0f };

    fft->perform (timeDomain.data(), frequencyDomain.data(), false);

    // The unnormalised DFT of a sinusoid of amplitude A puts A N / 2 on its bin.
    const float scale = 2.0f / (float) size;

    // DC and Nyquist are both real: X[0] = N m0, X[N/2] = N m1.
    const float dc = frequencyDomain[0].real();
    const float nyquist = frequencyDomain[(size_t) size / 2].real();
    result[0] = std::sqrt (dc * dc + nyquist * nyquist) * scale;

    for (int k = 1; k < size / 2; ++k)
        result[k] = std::abs (frequencyDomain[(size_t) k]) * scale;
}
