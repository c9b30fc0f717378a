#pragma once
// The spectrum the engine reports with OnFFTOut: a 512-point FFT (FFTW, Hann window) of the last 512 mono
// samples at 48 kHz, bins 1 to 128 (93.75 Hz each, so 94 Hz to 12 kHz; the constant bin 0 is left out),
// each as a (real, imaginary) pair of signed 16-bit numbers. Scaled so that a full-scale sine gives a
// magnitude of about 256 in its bin (the spectrum bars' full scale is 255).
#include <cstdint>
#include <vector>

class SpectrumAnalyser
{
public:
    static constexpr int Size = 512;
    static constexpr int SampleRate = 48000;
    static constexpr int Bins = 128;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser &) = delete;
    SpectrumAnalyser &operator=(const SpectrumAnalyser &) = delete;

    // Spectrum of `samples` (exactly Size values, -1 to 1) into `out` (2 * Bins numbers). Thread-safe for
    // different analysers; one analyser is used by one thread at a time.
    void analyse(const float *samples, std::vector<int16_t> &out);
    // The frequency at the middle of pair `index` of the output.
    static double binFrequency(int index) { return double(index + 1) * SampleRate / Size; }
    // The RMS level of the samples, 0 to 32767.
    static uint32_t level(const float *samples, int count);

private:
    struct Plan;
    Plan *m_plan;
};
