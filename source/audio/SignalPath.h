// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "audio/Glide.h"
#include "audio/GlidingDelay.h"
#include "audio/QualityPath.h"
#include "audio/SpectrumTap.h"
#include "dsp/LevelMeter.h"
#include "dsp/circuit/CircuitHealth.h"
#include "state/ParameterMapping.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace hesko
{
// The whole way of the audio from the host's buffer to the host's buffer: non-audio input silenced,
// the input trim, mid/side encoding (in Mid/Side), the playing Quality's path (over-sampling, the
// passive EQs, the valve stages), the auto gain per setting, decoding, the output trim, the fade around
// a change of Quality or Stereo Mode, the Mix with the input delayed by the latency, and the host's
// bypass (the delayed input, cross-faded). Both over-samplings are prepared, so a change switches paths
// at a sample. Auto plays High offline and Standard live, the latter delayed to High's latency at the
// very end, so that Auto's latency is the same either way. It knows nothing of the host: the plug-in
// hands it a whole setting and a buffer each block, and says whether the block is rendered offline.
class SignalPath
{
public:
    // `workerAccess`: where the EQs find their compilation worker (the process-wide one by default).
    explicit SignalPath(dsp::circuit::WorkerAccess workerAccess = nullptr) noexcept
        : paths{{QualityPath(workerAccess), QualityPath(workerAccess)}}
    {
    }

    struct Seeds
    {
        std::uint32_t left = 1, right = 1;
    };

    // Preparing thread, audio stopped. Throws when a circuit, the worker or memory cannot be had.
    // `precision`: the samples the host will hand over; a block of the other precision (which a host
    // should not send) is played through the prepared one, converted.
    void prepare(double hostRate, int channels, int maximumBlockSize, const DspSettings& setting, Seeds seeds,
                 QualityPath::Precision precision = QualityPath::Precision::both);
    // Preparing thread, audio stopped; never throws.
    void release() noexcept;
    bool isPrepared() const noexcept { return prepared; }
    // Preparing thread, audio stopped: every signal state cleared, the trims at `setting`'s.
    void reset(const DspSettings& setting) noexcept;
    // Audio thread, after `setSetting`: nothing of what played so far is heard again. The path goes
    // silent until its circuits for the setting are compiled (offline at once; live, as soon as the
    // worker has them), then starts from rest on them, as a path prepared with the setting then would.
    void startOver() noexcept;
    // Preparing thread, before `prepare`: every Quality reports the longest latency, High's (a host that
    // hears of a latency only as it activates the plug-in); Standard plays delayed by the difference,
    // as Auto does live. Off by default.
    void setLatencyAlwaysLongest(bool always) noexcept { latencyAlwaysLongest = always; }

    // Audio thread, once per block before `process`: the setting to play and the noise seeds.
    void setSetting(const DspSettings& setting, Seeds seeds) noexcept;
    // Audio thread: the first `channels` channels of `buffer` (at most two), in place. Pieces longer
    // than the prepared block size are processed in turn.
    void process(dsp::AudioBlockView<float> buffer, std::size_t channels, bool hostBypassed,
                 bool nonRealtime) noexcept;
    void process(dsp::AudioBlockView<double> buffer, std::size_t channels, bool hostBypassed,
                 bool nonRealtime) noexcept;

    // Any thread: the latency the host is told, in host samples (for Auto High's, whichever plays), and
    // the over-sampling that plays (Standard or High).
    int getPlayingLatency() const noexcept { return playingLatency.load(std::memory_order_acquire); }
    control_profile::Quality getPlayingQuality() const noexcept
    {
        return playingQuality.load(std::memory_order_relaxed);
    }
    // Control thread: the over-sampling factor of the path that plays (1 when unprepared).
    std::size_t getOversamplingFactor() const noexcept;
    // Any thread: the rate `quality`'s path runs its circuits at (0 when unprepared); for Auto, the
    // rate of the path that plays.
    double getProcessingRate(control_profile::Quality quality) const noexcept
    {
        using control_profile::Quality;
        const auto plays = quality == Quality::automatic ? getPlayingQuality() : quality;
        return processingRates[plays == Quality::high ? 1 : 0].load(std::memory_order_relaxed);
    }
    // Any thread (the editor's timer): the playing EQ's health, lock-free; `second`: the second
    // setting's EQ.
    dsp::circuit::CircuitHealth getCircuitHealth(bool second = false) const noexcept;
    // Any thread: the correction Auto Gain makes (or would make) for each setting now, in dB.
    std::array<float, 2> getAutoGainCorrectionDb() const noexcept
    {
        return {autoGainCorrectionDb[0].load(std::memory_order_relaxed),
                autoGainCorrectionDb[1].load(std::memory_order_relaxed)};
    }
    // The editor's display (one reader): the input and output levels and the valve drive since its
    // last look.
    struct Meters
    {
        dsp::LevelMeter::Reading input, output;
        float driveDb = 0.0f;
    };
    Meters takeMeters() noexcept
    {
        return {inputMeter.take(), outputMeter.take(), drivePeakDb.exchange(0.0f, std::memory_order_relaxed)};
    }
    // The panel's analyser reads the input (where the input meter reads) and the output here; it switches
    // the feeding on and off itself (its rings are allocated when it first does).
    audio::SpectrumTap& spectrumTap() noexcept { return tap; }
    // Any thread: the Stereo Mode that plays (Stereo on a mono track).
    control_profile::StereoMode getPlayingStereoMode() const noexcept
    {
        return playingMode.load(std::memory_order_relaxed);
    }

private:
    // Offline, the newest requests compiled first; then the block, live or not, without a lock or an
    // allocation (RealtimeSanitizer checks everything below from here on).
    template <typename Sample>
    void processAll(dsp::AudioBlockView<Sample> buffer, std::size_t channels, bool hostBypassed,
                    bool nonRealtime) noexcept;
    template <typename Sample>
    void processLive(dsp::AudioBlockView<Sample> buffer, std::size_t channels,
                     bool hostBypassed) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void processPiece(dsp::AudioBlockView<Sample> block, bool hostBypassed) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void delayDryInput(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void applyInputTrim(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void fadeForQualityChange(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void applyAutoGain(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;
    template <typename Sample>
    void mixWithDelayedInput(dsp::AudioBlockView<Sample> block, bool hostBypassed) noexcept HESKO_NONBLOCKING;
    // The Mix's dry share through the playing path's filters, while a Mix below 100 % needs it.
    template <typename Sample>
    void matchDryInput(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;
    // The mode the setting asks for on this track: Stereo unless there are two channels.
    control_profile::StereoMode wantedMode() const noexcept HESKO_NONBLOCKING;
    // Whether the playing path must fade out for a change of Quality or Stereo Mode.
    bool switchPending() const noexcept HESKO_NONBLOCKING;
    // The path `quality` plays now (0 Standard, 1 High): Auto's depends on whether the block is offline.
    std::size_t pathFor(control_profile::Quality quality) const noexcept HESKO_NONBLOCKING;
    // The latency the host hears of for `quality`: Auto takes the longer of the two, High's.
    int reportedLatencyFor(control_profile::Quality quality) const noexcept HESKO_NONBLOCKING;
    // Once no switch of path is pending: the output's extra delay (Auto played live) as the setting asks.
    void followOutputDelay() noexcept HESKO_NONBLOCKING;
    // Before the first sample after preparing or a reset: straight to the setting that came since, with
    // no fade or glide (nothing has played). The host may say only now that it renders offline (an
    // offline render in Auto then equals one in High), or set its values only now (plain LV2 hosts).
    void startOnWantedPath() noexcept HESKO_NONBLOCKING;
    // How many samples of the next piece may play before such a change switches.
    std::size_t samplesUntilSwitch() const noexcept HESKO_NONBLOCKING;
    // Between pieces: to the other path or mode once the playing one has faded out.
    void switchIfFadedOut() noexcept HESKO_NONBLOCKING;
    // The auto gain's targets from the circuits heard now; `jump`: at once, without a glide.
    void updateAutoGain(bool jump) noexcept HESKO_NONBLOCKING;

    // One path prepared per Quality; the audio thread plays one and switches at a change.
    std::array<QualityPath, 2> paths;
    std::size_t playingPath = 0;
    std::atomic<control_profile::Quality> playingQuality{control_profile::Quality::standard};
    std::atomic<int> playingLatency{0};
    std::array<std::atomic<double>, 2> processingRates{};
    std::atomic<control_profile::StereoMode> playingMode{control_profile::StereoMode::stereo};
    int channelCount = 0;
    bool prepared = false;
    bool latencyAlwaysLongest = false;
    // Audio thread: whether the current block is rendered offline, and whether nothing has played since
    // preparing or a reset.
    bool offline = false;
    bool atRest = true;
    bool startingOver = false;
    int maximumPiece = 1;
    // The precision prepared, and room for a piece of the other one's samples converted to it.
    QualityPath::Precision preparedPrecision = QualityPath::Precision::both;
    std::array<std::vector<float>, 2> singleScratch;
    std::array<std::vector<double>, 2> doubleScratch;
    template <typename Sample, typename Prepared>
    void processConverted(dsp::AudioBlockView<Sample> buffer, std::size_t channels, bool hostBypassed,
                          bool nonRealtime, std::array<std::vector<Prepared>, 2>& scratch) noexcept;

    // Audio thread: the setting taken whole at the start of the block.
    DspSettings setting{};

    // Audio thread: the output and input trims as linear gains, gliding over 20 ms at the host rate.
    audio::Glide<audio::GlideShape::multiplicative> outputGain;
    audio::Glide<audio::GlideShape::multiplicative> inputGain;
    // Audio thread: the auto gain of each setting's channel (both the first's in Stereo), gliding like
    // the trims; and the processed share of the Mix, gliding linearly over 20 ms.
    std::array<audio::Glide<audio::GlideShape::multiplicative>, 2> autoGain;
    audio::Glide<audio::GlideShape::linear> mix;
    std::array<std::atomic<float>, 2> autoGainCorrectionDb{};
    // Audio thread to the editor: the levels in (before the input trim) and out (what the host gets),
    // and the valve stages' drive, the largest since the editor last looked.
    dsp::LevelMeter inputMeter, outputMeter;
    std::atomic<float> drivePeakDb{0.0f};
    // Audio thread to the analyser: the same two points, while it listens.
    audio::SpectrumTap tap;
    template <typename Sample>
    static void measure(dsp::LevelMeter& meter, dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING;

    // Audio thread: the processed signal's gain around a change of Quality or mode, position / length, faded
    // out over 5 ms to the switch and back in over 5 ms once the new path's output begins.
    std::size_t qualityFadeLength = 1;
    std::size_t qualityFadePosition = 1;
    // Audio thread: after a switch, the samples the fade-in waits for the new path's latency.
    std::size_t quietAfterSwitch = 0;

    // Audio thread (sized when prepared): the input delayed by the latency of the path that plays; at a
    // change of Quality the reading glides from the old latency to the new one over 5 ms. One piece of
    // it, and the bypass mix (0 processed, 1 the delayed input) with its 5 ms step.
    audio::GlidingDelay dryDelay;
    std::array<std::vector<double>, 2> dryPiece;
    // Audio thread: the whole output delayed by what the path lacks of the latency reported (Auto
    // played live: High's latency less Standard's; otherwise none).
    audio::GlidingDelay outputDelay;
    double bypassMix = 0.0;
    double bypassMixStep = 1.0;
    bool lastHostBypass = false;
    // Audio thread: the dry share through Standard's filters (one piece of it), whether it runs, and
    // how much of the dry share it is: 1 while the Mix is off 0 %, gliding to 0 over 20 ms once the Mix
    // rests at 0 % (which is the delayed input itself) and from 0 when it starts cold.
    std::array<std::vector<double>, 2> matchedPiece;
    bool matchedRunning = false;
    double matchedShare = 0.0;
    double matchedStep = 1.0;
};
} // namespace hesko
