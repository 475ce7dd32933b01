// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Stereo Mode, Auto Gain and Mix through the built VST3, offline (so that every change is compiled
// within its block and renders do not depend on thread timing).
#include "../AudioTestSupport.h"
#include "JuceCompat.h"
#include "../LoudnessMeter.h"
#include "HostedPlugin.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
using hesko::hosting::HostedPlugin;
using hesko::test::Settings;
using Channels = std::vector<std::vector<double>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float stereo = 0.0f, dual = 1.0f, midSide = 2.0f;

HostedPlugin loadPrepared(const Settings& settings)
{
    juce::String error;
    auto plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), rate, blockSize, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    if (plugin.instance != nullptr)
    {
        plugin.instance->setNonRealtime(true);
        hesko::test::applySettings(*plugin.instance, settings);
        plugin.instance->prepareToPlay(rate, blockSize);
    }
    return plugin;
}

// Each channel its own input, in blocks.
Channels renderChannels(juce::AudioProcessor& processor, const Channels& input)
{
    Channels out(input.size());
    const auto channels = static_cast<int>(input.size());
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        const auto length = std::min<std::size_t>(blockSize, input[0].size() - start);
        buffer.setSize(channels, static_cast<int>(length), false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (std::size_t i = 0; i < length; ++i)
                buffer.setSample(ch, static_cast<int>(i),
                                 static_cast<float>(input[static_cast<std::size_t>(ch)][start + i]));
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (std::size_t i = 0; i < length; ++i)
                out[static_cast<std::size_t>(ch)].push_back(buffer.getSample(ch, static_cast<int>(i)));
    }
    return out;
}

Channels renderThrough(const Settings& settings, const Channels& input)
{
    auto plugin = loadPrepared(settings);
    if (plugin.instance == nullptr)
        return {};
    return renderChannels(*plugin.instance, input);
}

std::vector<double> toneOf(std::vector<double> frequencies, double amplitude, std::size_t length)
{
    const auto samples = hesko::test::tone(rate, frequencies, amplitude, length);
    return {samples.begin(), samples.end()};
}

std::vector<double> negated(std::vector<double> x)
{
    for (auto& v : x)
        v = -v;
    return x;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = a.size() == b.size() ? 0.0 : INFINITY;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

double rmsDb(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

const Settings boosted{{"lowBoost", 8.0f}, {"highBoost", 7.0f}, {"highBandwidth", 2.0f}};
const Settings boostedSecond{{"lowBoost2", 8.0f}, {"highBoost2", 7.0f}, {"highBandwidth2", 2.0f}};

Settings joined(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Mid/Side with a flat first setting and a boosted second: a mono input (L = R) comes out exactly as
// the flat setting leaves it, and a pure side input (L = -R) as the boosted setting leaves it.
TEST(Vst3StereoModes, MidSideLeavesTheMidToTheFirstSettingAndTheSideToTheSecond)
{
    const auto x = toneOf({60.0, 1000.0, 9000.0}, 0.05, 24000);
    const auto midSideSettings = joined({{"stereoMode", midSide}}, boostedSecond);

    const auto flatMono = renderThrough({}, {x, x});
    const auto midSideMono = renderThrough(midSideSettings, {x, x});
    ASSERT_EQ(midSideMono.size(), 2u);
    EXPECT_LE(largestDifference(midSideMono[0], flatMono[0]), 1e-7) << "left as flat";
    EXPECT_LE(largestDifference(midSideMono[1], flatMono[1]), 1e-7) << "right as flat";

    // The side alone: the second setting's sound on the left, its mirror image on the right.
    const auto boostedAlone = renderThrough(boosted, {x, x});
    const auto midSideSide = renderThrough(midSideSettings, {x, negated(x)});
    EXPECT_LE(largestDifference(midSideSide[0], boostedAlone[0]), 1e-7) << "L = S";
    EXPECT_LE(largestDifference(midSideSide[1], negated(midSideSide[0])), 1e-7) << "R = -S";
    // And it is boosted: 60 Hz some 10 dB up on the flat setting.
    EXPECT_GT(rmsDb(midSideSide[0], 12000, 24000), rmsDb(flatMono[0], 12000, 24000) + 3.0);
}

// Dual: the left channel follows the first setting and the right the second, each exactly as Stereo
// plays that setting.
TEST(Vst3StereoModes, DualRunsEachChannelThroughItsOwnSetting)
{
    const auto left = toneOf({60.0, 3000.0}, 0.05, 24000);
    const auto right = toneOf({100.0, 9000.0}, 0.05, 24000);
    const Settings cut{{"highAttenFrequency", 0.0f}, {"highAtten", 9.0f}};
    const Settings cutSecond{{"highAttenFrequency2", 0.0f}, {"highAtten2", 9.0f}};

    const auto asDual =
        renderThrough(joined(joined({{"stereoMode", dual}}, boosted), cutSecond), {left, right});
    const auto firstInStereo = renderThrough(boosted, {left, right});
    const auto secondInStereo = renderThrough(cut, {left, right});
    ASSERT_EQ(asDual.size(), 2u);
    EXPECT_LE(largestDifference(asDual[0], firstInStereo[0]), 1e-7);
    EXPECT_LE(largestDifference(asDual[1], secondInStereo[1]), 1e-7);
    EXPECT_GT(largestDifference(asDual[1], firstInStereo[1]), 1e-3) << "not the first setting's right";
}

// Flat, or EQ In off with the controls turned, in every mode: what the flat Stereo setting gives (the
// input delayed by the latency, through the amplifier's gentle coupling), with independent channels.
TEST(Vst3StereoModes, FlatAndEqInOffGiveTheDelayedInputInEveryMode)
{
    const auto left = toneOf({1000.0, 5000.0}, 0.02, 12000);
    const auto right = toneOf({440.0, 7000.0}, 0.02, 12000);
    const auto reference = renderThrough({}, {left, right});
    ASSERT_EQ(reference.size(), 2u);

    // The reference is the delayed input: a 1 kHz tone on its own comes back at unity, on time.
    {
        auto plugin = loadPrepared({});
        ASSERT_NE(plugin.instance, nullptr);
        const auto latency = static_cast<std::size_t>(hesko::hosting::reportedLatency(*plugin.instance));
        const auto tone = toneOf({1000.0}, 0.1, 12000);
        const auto out = renderChannels(*plugin.instance, {tone, tone});
        double residual = 0.0;
        for (std::size_t i = 6000; i < tone.size(); ++i)
            residual = std::max(residual, std::abs(out[0][i] - tone[i - latency]));
        EXPECT_LT(residual, 0.1 * 0.01) << "within 1 % of the delayed input";
    }

    const Settings turned =
        joined(joined(boosted, boostedSecond),
               {{"lowAtten", 4.0f}, {"lowAtten2", 6.0f}, {"eqIn", 0.0f}, {"eqIn2", 0.0f}});
    for (const float mode : {stereo, dual, midSide})
        for (const auto& [name, settings] : {std::pair{"flat", Settings{}}, {"EQ In off", turned}})
        {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(static_cast<int>(mode)));
            const auto out = renderThrough(joined({{"stereoMode", mode}}, settings), {left, right});
            ASSERT_EQ(out.size(), 2u);
            // Mid/Side drives the valve stages with (L + R) / 2 and (L - R) / 2 instead of L and R: their
            // gentle curvature leaves a trace some 80 dB below the signal; the other modes are exact.
            const double tolerance = mode == midSide ? 1e-5 : 2e-7;
            EXPECT_LE(largestDifference(out[0], reference[0]), tolerance);
            EXPECT_LE(largestDifference(out[1], reference[1]), tolerance);
        }
}

// Auto Gain: pink noise comes out within 0.5 dB of its loudness in, whatever the setting and mode.
TEST(Vst3StereoModes, AutoGainMatchesPinkNoiseLoudnessOverATableOfSettings)
{
    const auto pink = hesko::test::pinkMultiTone(96000, 0.005);
    const std::size_t settled = 24000;
    const double loudnessIn = 10.0 * std::log10(hesko::test::kWeightedMeanSquare(pink, settled));
    const struct
    {
        const char* name;
        Settings settings;
        bool sideOnly = false; // the right channel the left's mirror image: all side, no mid
    } cases[] = {
        {"flat", {}},
        {"low boost 10 at 60 Hz", {{"lowBoost", 10.0f}}},
        {"low boost and atten at 30 Hz", {{"lowFrequency", 1.0f}, {"lowBoost", 9.0f}, {"lowAtten", 7.0f}}},
        {"high boost 10 at 3 kHz, wide",
         {{"highBoostFrequency", 0.0f}, {"highBoost", 10.0f}, {"highBandwidth", 10.0f}}},
        {"high boost 10 at 12 kHz, narrow",
         {{"highBoostFrequency", 5.0f}, {"highBoost", 10.0f}, {"highBandwidth", 0.0f}}},
        {"high atten 10 at 5 kHz", {{"highAttenFrequency", 0.0f}, {"highAtten", 10.0f}}},
        {"everything", {{"lowBoost", 7.0f}, {"lowAtten", 3.0f}, {"highBoost", 8.0f}, {"highAtten", 6.0f}}},
        {"Dual, a boost left and a cut right",
         {{"stereoMode", dual}, {"highBoost", 9.0f}, {"highAttenFrequency2", 0.0f}, {"highAtten2", 10.0f}}},
        {"Mid/Side, a boost on the side, side input",
         {{"stereoMode", midSide}, {"lowBoost2", 10.0f}, {"highBoost2", 8.0f}},
         true},
    };
    const auto mirrored = negated(pink);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool on : {false, true})
        {
            const auto out = renderThrough(joined(c.settings, {{"autoGain", on ? 1.0f : 0.0f}}),
                                           {pink, c.sideOnly ? mirrored : pink});
            ASSERT_EQ(out.size(), 2u);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const double change =
                    10.0 * std::log10(hesko::test::kWeightedMeanSquare(out[ch], settled)) - loudnessIn;
                if (on)
                {
                    EXPECT_NEAR(change, 0.0, 0.5) << "channel " << ch;
                }
                std::cout << c.name << (ch == 0 ? ", left" : ", right") << ", Auto Gain "
                          << (on ? "on: " : "off: ") << change << " dB\n";
            }
        }
    }
}

// The correction comes from the circuit, not the signal: a tone through a fixed setting is as loud in
// the tenth second as in the first, and Auto Gain only scales what the setting plays.
TEST(Vst3StereoModes, AutoGainIsSteadyAndOnlyScalesTheOutput)
{
    const Settings setting{{"lowBoost", 10.0f}, {"highBoost", 6.0f}};
    const auto x = toneOf({1000.0}, 0.1, static_cast<std::size_t>(10 * rate));
    const auto off = renderThrough(setting, {x, x});
    const auto on = renderThrough(joined(setting, {{"autoGain", 1.0f}}), {x, x});
    ASSERT_EQ(on.size(), 2u);
    const auto second = static_cast<std::size_t>(rate);
    const double first = rmsDb(on[0], second / 10, second);
    const double tenth = rmsDb(on[0], 9 * second, 10 * second);
    EXPECT_NEAR(first, tenth, 0.01);
    // The same ratio to the uncorrected output from the first block on: a constant gain, no glide.
    const double ratioEarly = rmsDb(on[0], 2048, 4096) - rmsDb(off[0], 2048, 4096);
    const double ratioLate = rmsDb(on[0], 9 * second, 10 * second) - rmsDb(off[0], 9 * second, 10 * second);
    EXPECT_NEAR(ratioEarly, ratioLate, 0.001);
    EXPECT_LT(ratioLate, -1.0) << "a boost is turned down";
}

// Mix: 0 % is the input delayed by the reported latency, sample for sample; in between, the blend.
TEST(Vst3StereoModes, MixZeroIsTheDelayedInputAndMixBlends)
{
    const auto left = toneOf({60.0, 3000.0}, 0.2, 12000);
    const auto right = toneOf({200.0, 9000.0}, 0.2, 12000);
    auto plugin =
        loadPrepared(joined(boosted, {{"mix", 0.0f}, {"stereoMode", midSide}, {"lowBoost2", 5.0f}}));
    ASSERT_NE(plugin.instance, nullptr);
    const auto latency = static_cast<std::size_t>(hesko::hosting::reportedLatency(*plugin.instance));
    ASSERT_GT(latency, 0u);
    const auto dry = renderChannels(*plugin.instance, {left, right});
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(dry[0][i], i < latency ? 0.0 : static_cast<double>(static_cast<float>(left[i - latency])))
            << i;
        ASSERT_EQ(dry[1][i], i < latency ? 0.0 : static_cast<double>(static_cast<float>(right[i - latency])))
            << i;
    }

    // In between, the blend: here of low tones, where the dry share's filters (Standard's) are a plain
    // delay; the top octave is the phase test's below.
    const auto low = toneOf({60.0, 200.0}, 0.2, 12000);
    const auto wet = renderThrough(boosted, {low, low});
    const auto half = renderThrough(joined(boosted, {{"mix", 50.0f}}), {low, low});
    ASSERT_EQ(half.size(), 2u);
    std::vector<double> blend(low.size());
    for (std::size_t i = 0; i < blend.size(); ++i)
        blend[i] = 0.5 * wet[0][i] +
                   0.5 * (i < latency ? 0.0 : static_cast<double>(static_cast<float>(low[i - latency])));
    EXPECT_LE(largestDifference(half[0], blend), 2e-4);
}

// The Mix adds the processed and the dry sound in phase up to the top of the band, in either Quality:
// a flat setting at 50 % sounds as at 100 % (Standard's over-sampling filters bend the top octave's
// phase, and the dry share goes through the same filters).
TEST(Vst3StereoModes, TheMixIsPhaseTrueUpToTheTopOfTheBand)
{
    const std::vector<double> frequencies{20, 100, 1000, 5000, 10000, 15000, 18000, 20000};
    for (const float quality : {0.0f, 1.0f})
    {
        SCOPED_TRACE(quality == 0.0f ? "Standard" : "High");
        auto full = loadPrepared({{"quality", quality}});
        auto half = loadPrepared({{"quality", quality}, {"mix", 50.0f}});
        ASSERT_NE(full.instance, nullptr);
        ASSERT_NE(half.instance, nullptr);
        const auto atFull = hesko::test::measureResponseDb(*full.instance, rate, frequencies);
        const auto atHalf = hesko::test::measureResponseDb(*half.instance, rate, frequencies);
        for (std::size_t k = 0; k < frequencies.size(); ++k)
        {
            // Between the processed sound and the dry one (0 dB), as two in-phase signals add; a comb
            // would dig far below both. The valve stage's coupling high-passes turn the phase a
            // little at the very bottom.
            const double slack = frequencies[k] < 50.0 ? 0.05 : 0.01;
            EXPECT_GE(atHalf[k], std::min(atFull[k], 0.0) - slack) << frequencies[k] << " Hz";
            EXPECT_LE(atHalf[k], std::max(atFull[k], 0.0) + slack) << frequencies[k] << " Hz";
            std::cout << (quality == 0.0f ? "Standard" : "High") << ", Mix 50 % against 100 % at "
                      << frequencies[k] << " Hz: " << atHalf[k] - atFull[k] << " dB\n";
        }
    }
}

// A change of Mix glides: no step larger than the signal's own.
TEST(Vst3StereoModes, AChangeOfMixGlides)
{
    auto plugin = loadPrepared(joined(boosted, {{"mix", 100.0f}}));
    ASSERT_NE(plugin.instance, nullptr);
    const auto x = toneOf({100.0}, 0.3, 8192);
    const std::vector<double> before(x.begin(), x.begin() + 4096), after(x.begin() + 4096, x.end());
    const auto processed = renderChannels(*plugin.instance, {before, before});
    hesko::test::setPlain(*plugin.instance, "mix", 0.0f);
    const auto blended = renderChannels(*plugin.instance, {after, after});
    auto out = processed[0];
    out.insert(out.end(), blended[0].begin(), blended[0].end());
    // Over 20 ms from the processed sound to the dry one: no step at the change larger than the
    // processed tone's own steps, and the dry signal reached after the glide.
    const double ownStep = hesko::test::largestStep(out, 2048, 4096);
    EXPECT_LE(hesko::test::largestStep(out, 4090, 4200), ownStep * 1.05);
    const auto latency = static_cast<std::size_t>(hesko::hosting::reportedLatency(*plugin.instance));
    // 20 ms of the Mix gliding, then 20 ms of the dry share returning from the filtered to the plain
    // delayed input: from then on, that input sample for sample.
    for (std::size_t i = 4096 + 2 * 960 + 64; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<double>(static_cast<float>(x[i - latency]))) << i;
}
} // namespace

namespace
{
// With Auto Gain on, every factory program plays as loud as the flat setting, whichever comes first and
// however the program arrives: chosen in the plug-in, or its controls written one by one as an LV2 host
// writes a preset's ports; the user's own output trim stays theirs (here -2 dB) throughout.
TEST(Vst3StereoModes, EveryProgramPlaysLevelWithAutoGainWhateverTheOrder)
{
    const auto pink = hesko::test::pinkMultiTone(72000, 0.005);
    const std::size_t settled = 24000;
    const double loudnessIn = 10.0 * std::log10(hesko::test::kWeightedMeanSquare(pink, settled));
    const float userTrim = -2.0f;
    enum class Order
    {
        autoGainThenProgram,
        programThenAutoGain,
        autoGainThenPortsWritten,
    };
    AmberslopeAudioProcessor reference;
    for (int program = 1; program < reference.getNumPrograms(); ++program)
        for (const auto order : {Order::autoGainThenProgram, Order::programThenAutoGain, Order::autoGainThenPortsWritten})
        {
            SCOPED_TRACE(reference.getProgramName(program) + ", order " + juce::String(static_cast<int>(order)));
            auto plugin = loadPrepared({{"outputGain", userTrim}});
            ASSERT_NE(plugin.instance, nullptr);
            auto& instance = *plugin.instance;
            const auto autoGainOn = [&] { hesko::test::setPlain(instance, "autoGain", 1.0f); };
            if (order == Order::programThenAutoGain)
            {
                instance.setCurrentProgram(program);
                autoGainOn();
            }
            else if (order == Order::autoGainThenProgram)
            {
                autoGainOn();
                instance.setCurrentProgram(program);
            }
            else
            {
                autoGainOn();
                const auto values = hesko::presets::programValues(program, hesko::presets::defaultValues());
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (hesko::presets::programSets(hesko::parameter_ids::all[i]))
                        hesko::test::setPlain(instance, hesko::parameter_ids::all[i], values[i]);
            }
            hesko::juce_compat::runMessagesFor(10);
            instance.prepareToPlay(rate, blockSize);
            const auto out = renderChannels(instance, {pink, pink});
            const double change = 10.0 * std::log10(hesko::test::kWeightedMeanSquare(out[0], settled)) - loudnessIn;
            EXPECT_NEAR(change, userTrim, 0.5) << "as loud as flat, less the user's trim";
            auto* trim = hesko::hosting::findParameter(instance, "outputGain");
            ASSERT_NE(trim, nullptr);
            EXPECT_EQ(trim->getCurrentValueAsText(), juce::String::fromUTF8("\xe2\x88\x92") + "2.0 dB");
        }
}
} // namespace
