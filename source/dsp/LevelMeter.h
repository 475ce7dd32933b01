// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace hesko::dsp
{
// Peak and RMS of up to two channels, fed by the audio thread and read by the panel at its own rate.
// The peak is the largest sample since the last reading; the RMS is the mean square averaged with a
// 300 ms time constant, sample by sample, so it reads the same whatever the host's block size (in
// silence it falls to 1/e in 600 ms, about 14.5 dB a second). Samples that are not finite count as
// silence. Lock-free: one writer (the audio thread), one reader (the editor).
class LevelMeter
{
public:
    static constexpr std::size_t maxChannels = 2;
    static constexpr double averagingSeconds = 0.3;

    // Linear amplitudes, 1 = full scale.
    struct Reading
    {
        std::array<float, maxChannels> peak{}, rms{};
    };

    // The preparing thread, while the audio thread is stopped.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // The audio thread. Channels beyond the second are not metered; a channel not fed reads silence.
    void measure(const float* const* channels, std::size_t numChannels,
                 std::size_t numSamples) noexcept HESKO_NONBLOCKING;
    void measure(const double* const* channels, std::size_t numChannels,
                 std::size_t numSamples) noexcept HESKO_NONBLOCKING;

    // One reader thread: the peak since the previous take (which starts again from silence) and the
    // RMS now. A peak arriving while this runs goes into this reading or the next, never neither.
    Reading take() noexcept;

private:
    template <typename Sample>
    void measureChannels(const Sample* const* channels, std::size_t numChannels,
                         std::size_t numSamples) noexcept HESKO_NONBLOCKING;

    static_assert(std::atomic<float>::is_always_lock_free);

    double smoothing = 0.0; // per sample: how much of the new square enters the average
    std::array<double, maxChannels> meanSquare{};
    std::array<std::atomic<float>, maxChannels> peakSinceTake{};
    std::array<std::atomic<float>, maxChannels> rmsNow{};
};
} // namespace hesko::dsp
