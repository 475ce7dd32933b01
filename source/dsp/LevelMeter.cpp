// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "LevelMeter.h"

#include <cmath>

namespace hesko::dsp
{
// The rate is clamped to at least 1, which also catches zero, negative or NaN rates, so the
// exponent stays finite. For example, at 48 kHz, 0.3 × 48000 = 14400 and smoothing ≈ 1/14400 ≈
// 6.9e-5 per sample.
void LevelMeter::prepare(double sampleRate) noexcept
{
    const double fs = sampleRate >= 1.0 ? sampleRate : 1.0;
    smoothing = 1.0 - std::exp(-1.0 / (averagingSeconds * fs));
    reset();
}

void LevelMeter::reset() noexcept
{
    // The running averages restart from silence, so the first block after prepare shows no level
    // left from before.
    meanSquare = {};
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        peakSinceTake[c].store(0.0f, std::memory_order_relaxed);
        rmsNow[c].store(0.0f, std::memory_order_relaxed);
    }
}

void LevelMeter::measure(const float* const* channels, std::size_t numChannels,
                         std::size_t numSamples) noexcept HESKO_NONBLOCKING
{
    measureChannels(channels, numChannels, numSamples);
}

void LevelMeter::measure(const double* const* channels, std::size_t numChannels,
                         std::size_t numSamples) noexcept HESKO_NONBLOCKING
{
    measureChannels(channels, numChannels, numSamples);
}

template <typename Sample>
void LevelMeter::measureChannels(const Sample* const* channels, std::size_t numChannels,
                                 std::size_t numSamples) noexcept HESKO_NONBLOCKING
{
    // Far above any real level, yet its square keeps the average finite.
    constexpr double ceiling = 1.0e4;
    // Below -200 dBFS the average is silence: stops it drifting into denormals.
    constexpr double silence = 1.0e-20;
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        // An unfed channel drops straight to zero instead of decaying, so when it returns it
        // starts from silence.
        if (c >= numChannels || channels[c] == nullptr)
        {
            meanSquare[c] = 0.0;
            rmsNow[c].store(0.0f, std::memory_order_relaxed);
            continue;
        }
        const Sample* samples = channels[c];
        double peak = 0.0;
        double average = meanSquare[c];
        for (std::size_t i = 0; i < numSamples; ++i)
        {
            double magnitude = std::abs(static_cast<double>(samples[i]));
            if (!std::isfinite(magnitude))
                magnitude = 0.0;
            else if (magnitude > ceiling)
                magnitude = ceiling;
            peak = magnitude > peak ? magnitude : peak;
            // This one-pole step moves the average a fraction `smoothing` of the way toward the
            // new square on every sample, so the result does not depend on how samples are split
            // into blocks.
            average += smoothing * (magnitude * magnitude - average);
        }
        // The silence cut applies only at the end of a block; within the block the average may
        // fall below it.
        meanSquare[c] = average < silence ? 0.0 : average;
        rmsNow[c].store(static_cast<float>(std::sqrt(meanSquare[c])), std::memory_order_relaxed);

        // Raise the held peak, never lower it: the reader may clear it at any moment.
        const auto blockPeak = static_cast<float>(peak);
        float held = peakSinceTake[c].load(std::memory_order_relaxed);
        // When the exchange fails, `held` is reloaded with the current value and the test runs
        // again. If the reader has just cleared the peak to 0, the block peak is retried and
        // stored.
        while (blockPeak > held &&
               !peakSinceTake[c].compare_exchange_weak(held, blockPeak, std::memory_order_relaxed))
        {
        }
    }
}

LevelMeter::Reading LevelMeter::take() noexcept
{
    Reading reading;
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        // Reading and clearing happen in one atomic step, so a peak the writer stores in between
        // cannot be lost.
        reading.peak[c] = peakSinceTake[c].exchange(0.0f, std::memory_order_relaxed);
        reading.rms[c] = rmsNow[c].load(std::memory_order_relaxed);
    }
    return reading;
}

} // namespace hesko::dsp
