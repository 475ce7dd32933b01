// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/AudioBlockView.h"
#include "dsp/OversamplerDesign.h"
#include "dsp/Realtime.h"

#include <cstddef>
#include <vector>

namespace hesko::dsp
{
// Raises a block to 2^stages times the host rate through a chain of half-band stages, and brings the
// processed block back down through the same chain. Up and down run as a pair: processUp hands out the
// up-sampled block (owned here, valid until the next call), the caller works on it in place, and
// processDown filters it back into the caller's host-rate block. Each stage designs its up and down
// filters at prepare from OversamplerDesign's widths and stop bands.
//
// The output depends on the samples alone, not on how they are cut into blocks. Tiny filter states are not
// snapped to zero: the audio thread runs with denormals flushed.
template <typename Sample> class Oversampler
{
public:
    // Preparing thread, audio stopped: designs the filters and allocates for up to `maximumBlockSize`
    // host samples of `numChannels` channels. Throws when the design is out of range or memory runs out.
    void prepare(const OversamplerDesign& design, std::size_t numChannels, std::size_t maximumBlockSize);
    void release() noexcept;
    bool isPrepared() const noexcept { return numChannels > 0; }

    // Every filter state cleared, as prepared.
    void reset() noexcept;

    // Audio thread. `input`: at most the prepared channels and block size. Returns the up-sampled block
    // (factor times as long) with input.numChannels channels.
    AudioBlockView<Sample> processUp(AudioBlockView<const Sample> input) noexcept HESKO_NONBLOCKING;
    // Audio thread: the up-sampled block of the last processUp, down into `output` (as many channels and
    // host samples as that input had).
    void processDown(AudioBlockView<Sample> output) noexcept HESKO_NONBLOCKING;

    std::size_t getFactor() const noexcept { return std::size_t{1} << stages.size(); }
    // Host samples from input to output of an up-down pass: the filters' group delay at low frequencies,
    // plus the whole-latency delay when designed with one (then a whole number, give or take rounding).
    double getLatency() const noexcept { return latency; }
    std::size_t getNumChannels() const noexcept { return numChannels; }
    std::size_t getMaximumBlockSize() const noexcept { return maximumBlockSize; }

private:
    struct Stage
    {
        OversamplerDesign::Filter filter = OversamplerDesign::Filter::polyphaseAllpass;
        std::size_t maximumInput = 0; // at the stage's lower rate

        // All-pass branches, up and down.
        std::vector<Sample> upDirect, upDelayed, downDirect, downDelayed;
        // Per channel: the sections' states (direct then delayed), and the down-sampler's last delayed
        // branch output, which pairs with the next even sample.
        std::vector<Sample> upStates, downStates, downHeld;

        // Linear phase: the even taps' first half h[0], h[2], .., h[2n] (the rest mirror it; the centre tap
        // is 1/2), for up and down, and each channel's input history followed by room for a block.
        std::vector<Sample> upTaps, downTaps;
        std::vector<Sample> upHistory, downEvenHistory, downOddHistory;
        std::size_t upHistoryLength = 0, downEvenHistoryLength = 0, downOddHistoryLength = 0;

        // The stage's output at its higher rate, one run per channel, and pointers into it.
        std::vector<Sample> buffer;
        std::vector<Sample*> bufferChannels;

        void up(AudioBlockView<const Sample> input) noexcept HESKO_NONBLOCKING;
        void down(AudioBlockView<Sample> output) noexcept HESKO_NONBLOCKING;
        void reset() noexcept;
        double latency() const; // at the stage's higher rate
    };

    std::vector<Stage> stages;
    std::size_t numChannels = 0;
    std::size_t maximumBlockSize = 0;
    double latency = 0.0;

    // Without stages: the block copied, so that the caller may work on it in place all the same.
    std::vector<Sample> passBuffer;
    std::vector<Sample*> passChannels;
    // The whole-latency all-pass, y[n] = x[n-1] + alpha (x[n] - y[n-1]), per channel.
    bool fractionalDelayOn = false;
    Sample fractionalAlpha = 0;
    std::vector<Sample> delayInput, delayOutput;
};

extern template class Oversampler<float>;
extern template class Oversampler<double>;
} // namespace hesko::dsp
