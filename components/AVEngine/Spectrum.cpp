/*
 * Each analyser owns its FFTW input, output and plan behind the opaque Plan, so analysers on
 * different threads share no buffers; only making and destroying plans is serialised. analyse
 * weights the samples with a precomputed Hann window, runs the plan and keeps complex bins 1 to
 * Bins as clamped 16-bit pairs, while level is a separate RMS measure.
 */
#include "Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// FFTW's planner is not thread-safe; executing a made plan is.
std::mutex plannerLock;
} // namespace

struct SpectrumAnalyser::Plan
{
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;
    float window[Size];
};

SpectrumAnalyser::SpectrumAnalyser()
    : m_plan(new Plan)
{
    std::lock_guard<std::mutex> guard(plannerLock);
    m_plan->in = fftwf_alloc_real(Size);
    m_plan->out = fftwf_alloc_complex(Size / 2 + 1);
    m_plan->plan = fftwf_plan_dft_r2c_1d(Size, m_plan->in, m_plan->out, FFTW_ESTIMATE);
    // Symmetric Hann window: 0 at i = 0 and i = Size - 1, close to 1 in the middle.
    for (int i = 0; i < Size; ++i)
        m_plan->window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (Size - 1)));
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    std::lock_guard<std::mutex> guard(plannerLock);
    fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->in);
    fftwf_free(m_plan->out);
    delete m_plan;
}

void SpectrumAnalyser::analyse(const float *samples, std::vector<int16_t> &out)
{
    for (int i = 0; i < Size; ++i)
        m_plan->in[i] = samples[i] * m_plan->window[i];
    fftwf_execute(m_plan->plan);
    // A Hann-windowed sine of amplitude A peaks at A * Size / 4; times 1024 / Size that is 256 A.
    const float scale = 1024.0f / Size;
    const auto clamp16 = [](float v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); };
    out.resize(2 * Bins);
    for (int b = 0; b < Bins; ++b) {
        // Index b + 1 skips the constant bin; the output holds Size / 2 + 1 = 257 bins, so 128
        // stays inside it.
        out[2 * b] = clamp16(m_plan->out[b + 1][0] * scale);
        out[2 * b + 1] = clamp16(m_plan->out[b + 1][1] * scale);
    }
}

uint32_t SpectrumAnalyser::level(const float *samples, int count)
{
    if (count <= 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // A full-scale sine has an RMS of 0.707, which gives about 23170; samples beyond ±1 saturate
    // at 32767.
    return uint32_t(std::min(32767.0, std::sqrt(sum / count) * 32767.0));
}
