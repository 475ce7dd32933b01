// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The signal path on its own, as the plug-in drives it: a setting and a buffer per block.
#include "audio/SignalPath.h"
#include "state/ParameterMapping.h"

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using hesko::DspSettings;
using hesko::SignalPath;
using Quality = hesko::control_profile::Quality;

DspSettings boosted(Quality quality = Quality::standard)
{
    DspSettings s;
    s.equalizer.lowBoost = 6.0f;
    s.equalizer.highBoost = 4.0f;
    s.quality = quality;
    return s;
}

// Plays `blocks` blocks of a 997 Hz tone; returns the left channel.
std::vector<double> play(SignalPath& path, const DspSettings& setting, int blocks, int block, bool bypassed,
                         std::size_t& at, const std::function<void(int)>& beforeBlock = {})
{
    std::vector<double> out;
    std::vector<std::vector<float>> buffer(2, std::vector<float>(static_cast<std::size_t>(block)));
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock(b);
        for (std::size_t i = 0; i < buffer[0].size(); ++i, ++at)
            for (auto& channel : buffer)
                channel[i] = static_cast<float>(0.3 * std::sin(0.13 * static_cast<double>(at)));
        path.setSetting(setting, {});
        hesko::testing::processBlock(path, buffer, bypassed, true);
        out.insert(out.end(), buffer[0].begin(), buffer[0].end());
    }
    return out;
}

// Bypassed, the path gives the input delayed by exactly the latency it reports, in either quality.
TEST(SignalPath, BypassedItIsTheInputDelayedByItsLatency)
{
    for (const auto quality : {Quality::standard, Quality::high})
    {
        SignalPath path;
        path.prepare(48000.0, 2, 128, boosted(quality), {});
        const int latency = path.getPlayingLatency();
        EXPECT_EQ(latency, quality == Quality::high ? 104 : 6);
        std::size_t at = 0;
        // Prepared while the host bypassed: bypassed from the first sample.
        std::vector<std::vector<float>> warm(2, std::vector<float>(1, 0.0f));
        hesko::testing::processBlock(path, warm, true, true);
        path.prepare(48000.0, 2, 128, boosted(quality), {});
        const auto out = play(path, boosted(quality), 20, 128, true, at);
        for (std::size_t n = static_cast<std::size_t>(latency); n < out.size(); ++n)
            ASSERT_EQ(out[n],
                      static_cast<double>(static_cast<float>(
                          0.3 * std::sin(0.13 * static_cast<double>(n - static_cast<std::size_t>(latency))))))
                << "sample " << n;
    }
}

// What a host must never pass on: NaN, infinity and absurd magnitudes become silence at the input, and
// the path plays on cleanly.
TEST(SignalPath, NonAudioInputBecomesSilence)
{
    SignalPath path;
    path.prepare(48000.0, 2, 64, boosted(), {});
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e30})
    {
        std::vector<std::vector<double>> buffer(2, std::vector<double>(64, 0.0));
        buffer[0][10] = bad;
        buffer[1][20] = bad;
        path.setSetting(boosted(), {});
        hesko::testing::processBlock(path, buffer, false, true);
        for (const auto& channel : buffer)
            for (const double sample : channel)
                ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) < 1e-3);
    }
}

// A host that sets its controls only after preparing (an LV2 host, at its first run): a setting that comes
// before the first block plays from the first sample exactly as if the path had been prepared with it,
// Quality, trims and Mix alike, with no glide from the prepared one. After a block has played, a change
// glides as ever.
TEST(SignalPath, ASettingBeforeTheFirstBlockPlaysAsIfPreparedWithIt)
{
    for (const auto quality : {Quality::standard, Quality::high, Quality::automatic})
    {
        SCOPED_TRACE(static_cast<int>(quality));
        auto wanted = boosted(quality);
        wanted.outputGain = 0.5;
        wanted.inputGain = 1.5;
        wanted.mix = 0.75;
        SignalPath preparedWith, setAfter, setLater, resetThenSet;
        preparedWith.prepare(48000.0, 2, 128, wanted, {});
        setAfter.prepare(48000.0, 2, 128, DspSettings{}, {});
        setLater.prepare(48000.0, 2, 128, DspSettings{}, {});
        resetThenSet.prepare(48000.0, 2, 128, DspSettings{}, {});
        std::size_t at = 0;
        const auto expected = play(preparedWith, wanted, 40, 128, false, at);
        at = 0;
        EXPECT_EQ(play(setAfter, wanted, 40, 128, false, at), expected);
        EXPECT_EQ(setAfter.getPlayingLatency(), preparedWith.getPlayingLatency());

        at = 0;
        play(resetThenSet, DspSettings{}, 4, 128, false, at);
        resetThenSet.reset(DspSettings{});
        at = 0;
        EXPECT_EQ(play(resetThenSet, wanted, 40, 128, false, at), expected) << "after a reset as well";

        at = 0;
        play(setLater, DspSettings{}, 1, 128, false, at);
        at = 0;
        EXPECT_NE(play(setLater, wanted, 40, 128, false, at), expected) << "a change once playing glides";
    }
}

// A change of Quality: the old path fades out over 5 ms, the other takes over at that very sample with
// its own latency, whatever the block size.
TEST(SignalPath, AChangeOfQualitySwitchesWhereItsFadeEnds)
{
    for (const int block : {64, 100, 240, 1000})
    {
        SCOPED_TRACE(block);
        SignalPath path;
        path.prepare(48000.0, 2, block, boosted(Quality::standard), {});
        std::size_t at = 0;
        play(path, boosted(Quality::standard), 4, block, false, at);
        std::size_t played = 0;
        while (path.getPlayingLatency() == 6 && played < 1000)
        {
            std::vector<std::vector<float>> one(2, std::vector<float>(1, 0.0f));
            path.setSetting(boosted(Quality::high), {});
            hesko::testing::processBlock(path, one, false, true);
            ++played;
        }
        EXPECT_EQ(played, 240u) << "switched after the fade-out, not before";
        EXPECT_EQ(path.getPlayingQuality(), Quality::high);
        EXPECT_EQ(path.getOversamplingFactor(), 16u);
    }
}
} // namespace

namespace
{
using StereoMode = hesko::control_profile::StereoMode;

// Each channel's input from its own function of the sample index, through `path` in blocks of 256.
std::vector<std::vector<double>> playChannels(SignalPath& path, const DspSettings& setting, int channels,
                                              std::size_t length,
                                              const std::function<double(int, std::size_t)>& input,
                                              std::size_t from = 0)
{
    std::vector<std::vector<double>> out(static_cast<std::size_t>(channels));
    std::vector<std::vector<float>> buffer(static_cast<std::size_t>(channels), std::vector<float>(256));
    for (std::size_t start = 0; start < length; start += 256)
    {
        for (std::size_t ch = 0; ch < buffer.size(); ++ch)
            for (std::size_t i = 0; i < 256; ++i)
                buffer[ch][i] = static_cast<float>(input(static_cast<int>(ch), from + start + i));
        path.setSetting(setting, {});
        hesko::testing::processBlock(path, buffer, false, true);
        for (std::size_t ch = 0; ch < buffer.size(); ++ch)
            out[ch].insert(out[ch].end(), buffer[ch].begin(), buffer[ch].end());
    }
    return out;
}

double sine(double amplitude, double hertz, std::size_t n)
{
    return amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(n) / 48000.0);
}
} // namespace

// The meters read known signals: the input before the Input trim, the output as the host gets it; the
// peak is the largest since the last look, the RMS a running average.
TEST(SignalPathMeters, ReadTheLevelsGoingInAndComingOut)
{
    SignalPath path;
    DspSettings setting;
    setting.inputGain = std::pow(10.0, -6.0 / 20.0); // halves what the EQ sees
    setting.outputGain = std::pow(10.0, 6.0 / 20.0); // and doubles what comes out: unity in all
    path.prepare(48000.0, 2, 256, setting, {});
    // Three seconds: ten times the RMS average's time constant.
    playChannels(path, setting, 2, 144000,
                 [](int ch, std::size_t n) { return ch == 0 ? sine(0.5, 1000.0, n) : 0.0; });
    const auto meters = path.takeMeters();
    EXPECT_NEAR(meters.input.peak[0], 0.5f, 0.001f);
    EXPECT_NEAR(meters.input.rms[0], 0.5f / std::sqrt(2.0f), 0.005f);
    EXPECT_EQ(meters.input.peak[1], 0.0f);
    EXPECT_EQ(meters.input.rms[1], 0.0f);
    EXPECT_NEAR(meters.output.peak[0], 0.5f, 0.01f) << "flat, and the trims cancel";
    EXPECT_NEAR(meters.output.rms[0], 0.5f / std::sqrt(2.0f), 0.005f);
    EXPECT_LT(meters.output.peak[1], 1e-6f);
    EXPECT_LT(meters.driveDb, 0.01f) << "a 1 kHz tone at -6 dBFS barely drives the valve stage";

    const auto again = path.takeMeters();
    EXPECT_EQ(again.input.peak[0], 0.0f) << "nothing played since the last look";
    EXPECT_NEAR(again.input.rms[0], meters.input.rms[0], 1e-6f);
}

// The drive lamp's quantity rises with how hard the bass drives the valve stage.
TEST(SignalPathMeters, TheDriveRisesWithTheLevel)
{
    float previous = -1.0f;
    for (const double amplitude : {0.01, 0.25, 1.0, 2.0})
    {
        SCOPED_TRACE(amplitude);
        SignalPath path;
        DspSettings setting;
        path.prepare(48000.0, 2, 256, setting, {});
        playChannels(path, setting, 2, 24000, [&](int, std::size_t n) { return sine(amplitude, 40.0, n); });
        const float drive = path.takeMeters().driveDb;
        EXPECT_GT(drive, previous);
        previous = drive;
    }
    EXPECT_GT(previous, 0.1f) << "+6 dBFS at 40 Hz";
}

// On a mono track the Stereo Mode has no effect: the one channel plays the first setting.
TEST(SignalPathStereoModes, AMonoTrackIgnoresTheMode)
{
    DspSettings stereo = boosted();
    std::vector<std::vector<double>> reference;
    for (const auto mode : {StereoMode::stereo, StereoMode::dual, StereoMode::midSide})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        DspSettings setting = stereo;
        setting.stereoMode = mode;
        setting.secondEqualizer.highAtten = 10.0f;
        SignalPath path;
        path.prepare(48000.0, 1, 256, setting, {});
        EXPECT_EQ(path.getPlayingStereoMode(), StereoMode::stereo);
        const auto out =
            playChannels(path, setting, 1, 9600, [](int, std::size_t n) { return sine(0.2, 9000.0, n); });
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference);
    }
}

// A change of Stereo Mode fades the processed sound out, switches at the end of the fade and fades the
// new mode in: no step, and the new mode plays what a path prepared in it would.
TEST(SignalPathStereoModes, AChangeOfModeFadesOutSwitchesAndFadesIn)
{
    DspSettings before = boosted();
    DspSettings after = before;
    after.stereoMode = StereoMode::dual;
    after.secondEqualizer.highAtten = 10.0f;
    const auto input = [](int ch, std::size_t n) { return sine(0.2, ch == 0 ? 300.0 : 9000.0, n); };

    SignalPath path;
    path.prepare(48000.0, 2, 256, before, {});
    auto out = playChannels(path, before, 2, 4096, input);
    EXPECT_EQ(path.getPlayingStereoMode(), StereoMode::stereo);
    auto rest = playChannels(path, after, 2, 4096, input, 4096);
    EXPECT_EQ(path.getPlayingStereoMode(), StereoMode::dual);
    // Faded: around the change the output steps no more than the tones do on their own.
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        auto whole = out[ch];
        whole.insert(whole.end(), rest[ch].begin(), rest[ch].end());
        const auto largestStep = [&whole](std::size_t from, std::size_t to)
        {
            double step = 0.0;
            for (std::size_t i = from; i < to; ++i)
                step = std::max(step, std::abs(whole[i] - whole[i - 1]));
            return step;
        };
        EXPECT_LE(largestStep(4096, 4096 + 1024), largestStep(3000, 4096) * 1.05) << "channel " << ch;
    }
    // The fade-out's 240 samples, the switch, the fade-in's 240: after that the right channel is cut
    // at 9 kHz as the second setting asks.
    double early = 0.0, late = 0.0;
    for (std::size_t i = 3000; i < 4096; ++i)
        early = std::max(early, std::abs(out[1][i]));
    for (std::size_t i = 2000; i < 4096; ++i)
        late = std::max(late, std::abs(rest[1][i]));
    EXPECT_LT(late, early * 0.5);
}

namespace
{
// `blocks` blocks of 256 of a tone pair and a little noise, through `path` with `setting`; each
// block live or offline as `offlineAt` says. Double precision, both channels, left then right.
std::vector<std::vector<double>> playAuto(SignalPath& path, const DspSettings& setting, int blocks,
                                          const std::function<bool(int)>& offlineAt, bool bypassed = false)
{
    std::vector<std::vector<double>> out(2);
    std::vector<std::vector<double>> buffer(2, std::vector<double>(256));
    std::uint32_t noise = 12345;
    for (int b = 0; b < blocks; ++b)
    {
        for (std::size_t i = 0; i < 256; ++i)
        {
            const auto n = static_cast<std::size_t>(b) * 256 + i;
            noise = noise * 1664525u + 1013904223u;
            const double hiss = 0.02 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
            buffer[0][i] = sine(0.4, 110.0, n) + sine(0.2, 7000.0, n) + hiss;
            buffer[1][i] = sine(0.3, 440.0, n) - hiss;
        }
        path.setSetting(setting, {});
        hesko::testing::processBlock(path, buffer, bypassed, offlineAt(b));
        for (std::size_t ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), buffer[ch].begin(), buffer[ch].end());
    }
    return out;
}

struct AutoCase
{
    const char* name;
    double rate;
    std::function<void(DspSettings&)> adjust;
};

const std::vector<AutoCase>& autoCases()
{
    static const std::vector<AutoCase> cases{
        {"plain", 48000.0, [](DspSettings&) {}},
        {"mixed and levelled", 48000.0,
         [](DspSettings& s)
         {
             s.mix = 0.6;
             s.autoGain = true;
         }},
        {"mid/side, driven", 44100.0,
         [](DspSettings& s)
         {
             s.stereoMode = StereoMode::midSide;
             s.secondEqualizer.highAtten = 6.0f;
             s.inputGain = 4.0;
         }},
        {"96 kHz", 96000.0, [](DspSettings&) {}},
    };
    return cases;
}

DspSettings autoCaseSetting(const AutoCase& c, Quality quality)
{
    auto setting = boosted(quality);
    c.adjust(setting);
    return setting;
}
} // namespace

// Auto renders offline exactly as High does, at High's latency.
TEST(SignalPathAutoQuality, OfflineItPlaysHighExactly)
{
    for (const auto& c : autoCases())
    {
        SCOPED_TRACE(c.name);
        SignalPath high, automatic;
        high.prepare(c.rate, 2, 256, autoCaseSetting(c, Quality::high), {});
        automatic.prepare(c.rate, 2, 256, autoCaseSetting(c, Quality::automatic), {});
        EXPECT_EQ(automatic.getPlayingLatency(), high.getPlayingLatency());
        const auto offline = [](int) { return true; };
        const auto expected = playAuto(high, autoCaseSetting(c, Quality::high), 40, offline);
        const auto got = playAuto(automatic, autoCaseSetting(c, Quality::automatic), 40, offline);
        EXPECT_EQ(automatic.getPlayingQuality(), Quality::high);
        EXPECT_EQ(automatic.getPlayingLatency(), high.getPlayingLatency());
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t n = 0; n < expected[ch].size(); ++n)
                ASSERT_EQ(got[ch][n], expected[ch][n]) << "channel " << ch << " sample " << n;
    }
}

// Live, Auto plays Standard, delayed by what Standard's latency lacks of High's: the host is told
// High's latency either way, and the bypass's delayed input lines up with it.
TEST(SignalPathAutoQuality, LiveItPlaysStandardDelayedToHighsLatency)
{
    for (const bool bypassed : {false, true})
        for (const auto& c : autoCases())
        {
            SCOPED_TRACE(c.name + std::string(bypassed ? ", bypassed" : ""));
            SignalPath standard, high, automatic;
            standard.prepare(c.rate, 2, 256, autoCaseSetting(c, Quality::standard), {});
            high.prepare(c.rate, 2, 256, autoCaseSetting(c, Quality::high), {});
            automatic.prepare(c.rate, 2, 256, autoCaseSetting(c, Quality::automatic), {});
            const int difference = high.getPlayingLatency() - standard.getPlayingLatency();
            ASSERT_GT(difference, 0);
            const auto live = [](int) { return false; };
            const auto expected =
                playAuto(standard, autoCaseSetting(c, Quality::standard), 40, live, bypassed);
            const auto got = playAuto(automatic, autoCaseSetting(c, Quality::automatic), 40, live, bypassed);
            EXPECT_EQ(automatic.getPlayingQuality(), Quality::standard);
            EXPECT_EQ(automatic.getPlayingLatency(), high.getPlayingLatency());
            const auto d = static_cast<std::size_t>(difference);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                for (std::size_t n = 0; n < d; ++n)
                    ASSERT_EQ(got[ch][n], 0.0) << "channel " << ch << " sample " << n;
                for (std::size_t n = d; n < expected[ch].size(); ++n)
                    ASSERT_EQ(got[ch][n], expected[ch][n - d]) << "channel " << ch << " sample " << n;
            }
        }
}

// The host switching between playing and rendering, or the user between Standard, High and Auto while
// it plays: Auto's latency never moves, and the output passes every switch without a click (a click
// steps several times as far as the tones do; a glide of the delay adds a little to their own steps).
TEST(SignalPathAutoQuality, SwitchesKeepItsLatencyAndPassWithoutAClick)
{
    struct Switch
    {
        const char* name;
        Quality before, after;
        bool offlineBefore, offlineAfter;
        bool latencyStays;
    };
    const Switch switches[] = {
        {"Auto, live to offline", Quality::automatic, Quality::automatic, false, true, true},
        {"Auto, offline to live", Quality::automatic, Quality::automatic, true, false, true},
        {"High to Auto, live", Quality::high, Quality::automatic, false, false, true},
        {"Standard to Auto, live", Quality::standard, Quality::automatic, false, false, false},
        {"Auto to Standard, live", Quality::automatic, Quality::standard, false, false, false},
        {"Standard to High, live", Quality::standard, Quality::high, false, false, false},
    };
    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.name);
        SignalPath path;
        const auto before = boosted(s.before), after = boosted(s.after);
        path.prepare(48000.0, 2, 256, before, {});
        std::vector<std::vector<double>> whole(2), buffer(2, std::vector<double>(256));
        std::vector<int> latencies;
        int latencyBefore = 0;
        for (int b = 0; b < 40; ++b)
        {
            for (std::size_t i = 0; i < 256; ++i)
            {
                const auto n = static_cast<std::size_t>(b) * 256 + i;
                buffer[0][i] = sine(0.4, 110.0, n);
                buffer[1][i] = sine(0.3, 440.0, n);
            }
            path.setSetting(b < 20 ? before : after, {});
            hesko::testing::processBlock(path, buffer, false, b < 20 ? s.offlineBefore : s.offlineAfter);
            if (b == 19)
                latencyBefore = path.getPlayingLatency();
            if (b >= 20)
                latencies.push_back(path.getPlayingLatency());
            for (std::size_t ch = 0; ch < 2; ++ch)
                whole[ch].insert(whole[ch].end(), buffer[ch].begin(), buffer[ch].end());
        }
        if (s.latencyStays)
            for (const int latency : latencies)
                EXPECT_EQ(latency, latencyBefore);
        else
            EXPECT_NE(latencies.back(), latencyBefore);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            double calm = 0.0, across = 0.0;
            for (std::size_t i = 2000; i < 20 * 256; ++i)
                calm = std::max(calm, std::abs(whole[ch][i] - whole[ch][i - 1]));
            for (std::size_t i = 20 * 256; i < 30 * 256; ++i)
                across = std::max(across, std::abs(whole[ch][i] - whole[ch][i - 1]));
            EXPECT_LE(across, calm * 1.5) << "channel " << ch;
        }
    }
}

namespace
{
// Prepared for the precision the host will use, a path holds only that precision's buffers: it plays
// those blocks bit for bit as a path prepared for both, in every Quality and Stereo Mode. A block of
// the other precision (which a host should not send) still plays, converted through the prepared one.
TEST(SignalPath, PreparedForOnePrecisionItPlaysThatOneAsEver)
{
    using Precision = hesko::QualityPath::Precision;
    for (const auto quality : {Quality::standard, Quality::high})
        for (const auto mode :
             {hesko::control_profile::StereoMode::stereo, hesko::control_profile::StereoMode::dual})
        {
            SCOPED_TRACE(static_cast<int>(quality) * 10 + static_cast<int>(mode));
            auto setting = boosted(quality);
            setting.stereoMode = mode;
            setting.secondEqualizer.highBoost = 7.0f;
            SignalPath both, single, twice;
            both.prepare(48000.0, 2, 128, setting, {}, Precision::both);
            single.prepare(48000.0, 2, 128, setting, {}, Precision::single);
            twice.prepare(48000.0, 2, 128, setting, {}, Precision::doublePrecision);
            std::size_t atBoth = 0, atSingle = 0, atTwice = 0;
            const auto reference = play(both, setting, 40, 128, false, atBoth);
            EXPECT_EQ(play(single, setting, 40, 128, false, atSingle), reference);
            // Single-precision blocks into a path prepared for double: converted without loss and back.
            const auto converted = play(twice, setting, 40, 128, false, atTwice);
            double worst = 0.0, peak = 0.0;
            for (std::size_t n = 0; n < reference.size(); ++n)
            {
                worst = std::max(worst, std::abs(converted[n] - reference[n]));
                peak = std::max(peak, std::abs(reference[n]));
            }
            EXPECT_GT(peak, 0.1) << "it played";
            EXPECT_LE(worst, 1e-6) << "as the single path, to single precision";

            std::vector<std::vector<double>> doubles(2, std::vector<double>(128, 0.25));
            single.setSetting(setting, {});
            hesko::testing::processBlock(single, doubles, false, true);
            EXPECT_NE(doubles[0], std::vector<double>(128, 0.25)) << "processed";
            for (const double sample : doubles[0])
                ASSERT_TRUE(std::isfinite(sample));
        }
}
} // namespace
