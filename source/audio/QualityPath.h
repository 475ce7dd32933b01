// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"
#include "dsp/Oversampler.h"
#include "dsp/ProgramEqParameters.h"
#include "dsp/RealtimeMakeupAmplifier.h"
#include "dsp/circuit/AutomatedPassiveEq.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace hesko
{
// Everything that runs at the over-sampled rate for one Quality: the up- and down-samplers for
// single and double precision, the automated passive EQ of each of the two settings, one valve stage per
// channel and the plain delay that makes the latency a whole number of host samples. In Stereo both
// channels run through the first setting's EQ, side by side in its two lanes; with two settings (Dual,
// Mid/Side) the second channel runs through the second's. The processor prepares one for each Quality,
// so that a change of Quality is a switch on the audio thread between two prepared paths.
class QualityPath
{
public:
    explicit QualityPath(dsp::circuit::WorkerAccess workerAccess = nullptr) noexcept
        : passiveEq(workerAccess), secondEq(workerAccess)
    {
    }

    // The samples the host will hand over: a path prepared for one precision holds the buffers of that
    // one only (and a block of the other comes out silent).
    enum class Precision
    {
        single,
        doublePrecision,
        both,
    };

    // Preparing thread, audio stopped. Throws when the circuit, the worker or memory cannot be had.
    void prepare(control_profile::Quality quality, double hostRate, int channels, int maximumBlockSize,
                 const dsp::ProgramEqParameters& equalizer, const dsp::ProgramEqParameters& secondEqualizer,
                 std::uint32_t leftSeed, std::uint32_t rightSeed, Precision precision = Precision::both);
    // Preparing thread, audio stopped; never throws.
    void release() noexcept;
    bool isPrepared() const noexcept { return prepared; }

    // Preparing thread, audio stopped: every signal state cleared.
    void reset() noexcept;
    // Audio thread: from rest, on the newest circuits compiled for the current settings, after the path
    // has been silent; it then plays what a path prepared now would play. `twoSettings`: whether the
    // second channel runs through the second setting from now on. Never locks.
    void resumeFromRest(bool twoSettings) noexcept HESKO_NONBLOCKING;
    // Preparing thread, audio stopped: whether the second channel runs through the second setting.
    void setTwoSettings(bool two) noexcept { twoSettings = two; }
    bool hasTwoSettings() const noexcept { return twoSettings; }

    // Audio thread, every block whether the path plays or not: the two EQ records and the valve stages'
    // noise (a seed that differs from the applied one re-seeds).
    void requestParameters(const dsp::ProgramEqParameters& equalizer,
                           const dsp::ProgramEqParameters& secondEqualizer, bool analogNoise,
                           std::uint32_t leftSeed, std::uint32_t rightSeed) noexcept;
    // Audio thread, offline rendering only, before a block: each EQ's newest request compiled now
    // (under that EQ's own compile mutex), so that a render does not depend on the worker's timing.
    void compileNewestNow();
    // Audio thread, once per block that plays, before any sample: the EQs take their newest circuits.
    void beginBlock() noexcept HESKO_NONBLOCKING;
    // Audio thread, once per block in which the path plays nothing: its EQs keep the newest circuits.
    void keepNewestWhileSilent() noexcept HESKO_NONBLOCKING;
    // Audio thread: whether both EQs hold the circuits of their newest requests (see keepNewestWhileSilent).
    bool isOnNewestRequests() const noexcept HESKO_NONBLOCKING
    {
        return passiveEq.isOnNewestRequest() && secondEq.isOnNewestRequest();
    }

    // Audio thread: a piece of at most the prepared block size, in place, at the host rate.
    void process(dsp::AudioBlockView<float> block) noexcept HESKO_NONBLOCKING;
    void process(dsp::AudioBlockView<double> block) noexcept HESKO_NONBLOCKING;

    // Standard's over-sampling filters bend the top octave's phase; the Mix's dry share goes through the
    // same filters (up and straight down again) so that the two add up in phase. High's filters are
    // linear-phase: its dry share is the input delayed, as it is.
    bool hasMatchedDry() const noexcept { return dryOversampler.isPrepared(); }
    // Audio thread: from rest (the filters cold), before the first piece of a run.
    void resetMatchedDry() noexcept HESKO_NONBLOCKING;
    // Audio thread: a piece of the input, in place, through the filters alone.
    void matchDry(dsp::AudioBlockView<double> block) noexcept HESKO_NONBLOCKING;

    control_profile::Quality getQuality() const noexcept { return quality; }
    // Whole host samples.
    int getLatency() const noexcept { return latency; }
    std::size_t getOversamplingFactor() const noexcept { return oversamplingFactor; }
    const dsp::circuit::AutomatedPassiveEq& getEqualizer() const noexcept { return passiveEq; }
    const dsp::circuit::AutomatedPassiveEq& getSecondEqualizer() const noexcept { return secondEq; }
    // Audio thread: how hard the valve stages worked since the last take (their saturation's largest
    // gain reduction, dB, over both channels).
    double takeDriveDb() noexcept
    {
        return std::max(leftAmplifier.takeDriveDb(), rightAmplifier.takeDriveDb());
    }
    // Audio thread: the loudness change (dB) of the circuit heard on `channel` (0 or 1).
    double getHeardLoudnessChangeDb(std::size_t channel) const noexcept
    {
        return (channel > 0 && twoSettings ? secondEq : passiveEq).getHeardLoudnessChangeDb();
    }

private:
    template <typename Sample>
    void processAt(dsp::AudioBlockView<Sample> block,
                   dsp::Oversampler<Sample>& oversampler) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void delayToWholeLatency(dsp::AudioBlockView<Sample> up) noexcept HESKO_NONBLOCKING;
    // The over-samplers, the valve stages and the alignment delay at rest.
    void clearAroundTheEqualizer() noexcept HESKO_NONBLOCKING;

    control_profile::Quality quality = control_profile::Quality::standard;
    dsp::Oversampler<float> floatOversampler;
    dsp::Oversampler<double> doubleOversampler;
    dsp::Oversampler<double> dryOversampler; // Standard only
    dsp::circuit::AutomatedPassiveEq passiveEq;
    dsp::circuit::AutomatedPassiveEq secondEq;
    bool twoSettings = false;
    bool prepared = false;
    dsp::RealtimeMakeupAmplifier leftAmplifier;
    dsp::RealtimeMakeupAmplifier rightAmplifier;
    // Audio thread: the seeds last handed to the valve stages.
    std::uint32_t appliedLeftSeed = 0;
    std::uint32_t appliedRightSeed = 0;

    int latency = 0;
    std::size_t oversamplingFactor = 1;
    // High's linear-phase stages leave a fraction of a host sample; this plain delay at the
    // over-sampled rate makes up the rest.
    std::array<std::array<double, 16>, 2> alignDelay{};
    std::size_t alignDelayLength = 0;
};
} // namespace hesko
