// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/Oversampler.h"
#include "dsp/HalfBandDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using hesko::control_profile::Quality;
using hesko::dsp::AudioBlockView;
using hesko::dsp::Oversampler;
using hesko::dsp::OversamplerDesign;
namespace half_band = hesko::dsp::half_band;
constexpr double pi = std::numbers::pi;

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

std::string qualityName(Quality quality)
{
    return quality == Quality::standard ? "Standard" : "High";
}

// Channels held as vectors, with the pointer array a view needs.
template <typename Sample> struct Channels
{
    std::vector<std::vector<Sample>> data;
    std::vector<Sample*> pointers;

    Channels(std::size_t count, std::size_t length)
        : data(count, std::vector<Sample>(length)), pointers(count)
    {
        for (std::size_t ch = 0; ch < count; ++ch)
            pointers[ch] = data[ch].data();
    }
    AudioBlockView<Sample> view(std::size_t start, std::size_t length)
    {
        for (std::size_t ch = 0; ch < data.size(); ++ch)
            pointers[ch] = data[ch].data() + start;
        return {pointers.data(), data.size(), length};
    }
};

// Up, a memoryless curve at the higher rate (so that any slip in the up-sampled block shows), and down,
// piece by piece, in place.
template <typename Sample>
void roundTrip(Oversampler<Sample>& oversampler, Channels<Sample>& signal,
               const std::vector<std::size_t>& pieces)
{
    const std::size_t length = signal.data[0].size();
    std::size_t start = 0;
    for (std::size_t p = 0; start < length; ++p)
    {
        const std::size_t count = std::min(pieces[p % pieces.size()], length - start);
        auto block = signal.view(start, count);
        auto up = oversampler.processUp({block.channels, block.numChannels, block.numSamples});
        for (std::size_t ch = 0; ch < up.numChannels; ++ch)
            for (std::size_t i = 0; i < up.numSamples; ++i)
                up.channel(ch)[i] = std::tanh(Sample{3} * up.channel(ch)[i]);
        oversampler.processDown(block);
        start += count;
    }
}

template <typename Sample> Channels<Sample> noise(std::size_t channels, std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-0.7, 0.7);
    Channels<Sample> signal(channels, length);
    for (auto& channel : signal.data)
        for (auto& sample : channel)
            sample = static_cast<Sample>(uniform(generator));
    return signal;
}

// Amplitude and phase of the component at `cycles` per `length` samples (a whole number of cycles).
std::complex<double> component(const std::vector<double>& x, std::size_t start, std::size_t length,
                               double cycles)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n)
        sum += x[start + n] *
               std::polar(1.0, -2.0 * pi * cycles * static_cast<double>(n) / static_cast<double>(length));
    return 2.0 * sum / static_cast<double>(length);
}

struct RateCase
{
    Quality quality;
    double rate;
    std::size_t factor;
};

// The factor each quality runs at, for every common host rate.
constexpr std::array<RateCase, 14> rateCases{{
    {Quality::standard, 44100.0, 4},
    {Quality::standard, 48000.0, 4},
    {Quality::standard, 88200.0, 2},
    {Quality::standard, 96000.0, 2},
    {Quality::standard, 176400.0, 1},
    {Quality::standard, 192000.0, 1},
    {Quality::standard, 384000.0, 1},
    {Quality::high, 44100.0, 16},
    {Quality::high, 48000.0, 16},
    {Quality::high, 88200.0, 8},
    {Quality::high, 96000.0, 8},
    {Quality::high, 176400.0, 4},
    {Quality::high, 192000.0, 4},
    {Quality::high, 768000.0, 1},
}};

class OversamplerRates : public testing::TestWithParam<RateCase>
{
};

// The factor per rate; the reported latency is the delay a low tone actually takes through up and down
// (its phase delay, which at low frequencies is the group delay); Standard's is whole host samples.
TEST_P(OversamplerRates, FactorAndLatencyAreWhatTheSignalTakes)
{
    const auto [quality, rate, factor] = GetParam();
    Oversampler<double> oversampler;
    oversampler.prepare(OversamplerDesign::forQuality(quality, rate), 1, 256);
    EXPECT_EQ(oversampler.getFactor(), factor);

    const double latency = oversampler.getLatency();
    if (quality == Quality::standard)
    {
        EXPECT_NEAR(latency, std::round(latency), 1e-9);
    }
    if (factor > 1)
    {
        EXPECT_GT(latency, 0.0);
    }

    // 4 cycles in 4096 samples: a low tone whose period is far longer than any latency (so that its phase
    // tells the delay without ambiguity), past the filters' start-up in the second half.
    constexpr std::size_t length = 8192;
    constexpr std::size_t window = 4096;
    constexpr double cycles = 4.0;
    Channels<double> signal(1, length);
    std::vector<double> input(length);
    for (std::size_t n = 0; n < length; ++n)
        input[n] = signal.data[0][n] = 0.5 * std::sin(2.0 * pi * cycles * static_cast<double>(n) / window);
    for (std::size_t start = 0; start < length; start += 256)
    {
        auto block = signal.view(start, 256);
        oversampler.processUp({block.channels, 1, 256});
        oversampler.processDown(block);
    }
    const auto in = component(input, length - window, window, cycles);
    const auto out = component(signal.data[0], length - window, window, cycles);
    const double measured = -std::arg(out / in) / (2.0 * pi * cycles / window);
    EXPECT_NEAR(measured, latency, 2e-3) << qualityName(quality) << " at " << rate;
    // Unity, within the pass-band ripples of up to eight filters.
    EXPECT_NEAR(std::abs(out / in), 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(EveryRate, OversamplerRates, testing::ValuesIn(rateCases));

// The half-band designs the qualities use, on their own: flat to the pass band's edge, at or below the
// stop band from its edge to the Nyquist frequency (of the higher rate). The all-pass designs reach the
// level asked for; the FIR's fitted degree formulas fall a little short at the stop band's edge, the more
// so the wider the transition, and `reachedDb` is what they deliver there.
struct DesignCase
{
    OversamplerDesign::Filter filter;
    double transition;
    double stopbandDb;
    double reachedDb;
};

std::complex<double> halfBandResponse(const DesignCase& design, double frequency)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * frequency);
    if (design.filter == OversamplerDesign::Filter::equirippleFir)
    {
        const auto taps = half_band::designEquiripple(design.transition, design.stopbandDb);
        std::complex<double> sum = 0.0, power = 1.0;
        for (const double tap : taps)
        {
            sum += tap * power;
            power *= z1;
        }
        return sum;
    }
    const auto branches = half_band::designPolyphaseAllpass(design.transition, design.stopbandDb);
    auto branch = [&z1](const std::vector<double>& coefficients)
    {
        std::complex<double> response = 1.0;
        for (const double a : coefficients)
            response *= (a + z1 * z1) / (1.0 + a * z1 * z1);
        return response;
    };
    return 0.5 * (branch(branches.direct) + z1 * branch(branches.delayed));
}

class HalfBandDesigns : public testing::TestWithParam<DesignCase>
{
};

TEST_P(HalfBandDesigns, FlatPassBandAndStopBandBelowItsLevel)
{
    const auto design = GetParam();
    const double passEdge = 0.25 - design.transition / 2.0;
    const double stopEdge = 0.25 + design.transition / 2.0;
    const double stopLevel = fromDb(design.reachedDb);
    constexpr int points = 4000;
    double worstPass = 0.0, worstStop = 0.0;
    for (int i = 0; i <= points; ++i)
    {
        const double f = passEdge * i / points;
        worstPass = std::max(worstPass, std::abs(std::abs(halfBandResponse(design, f)) - 1.0));
        const double g = stopEdge + (0.5 - stopEdge) * i / points;
        worstStop = std::max(worstStop, std::abs(halfBandResponse(design, g)));
    }
    // A half-band's pass-band deviation mirrors its stop band (for the all-pass pair, squared and less).
    EXPECT_LE(worstPass, stopLevel);
    EXPECT_LE(worstStop, stopLevel) << 20.0 * std::log10(worstStop) << " dB";
    // Not wildly over-designed either: the stop band's level is reached, give or take 12 dB, near its
    // edge, so the transition is where it was asked for.
    EXPECT_GT(worstStop, stopLevel / 4.0) << 20.0 * std::log10(worstStop) << " dB";
}

constexpr auto allpass = OversamplerDesign::Filter::polyphaseAllpass;
constexpr auto fir = OversamplerDesign::Filter::equirippleFir;
INSTANTIATE_TEST_SUITE_P(
    StandardAndHigh, HalfBandDesigns,
    testing::Values(DesignCase{allpass, 0.05, -90.0, -90.0}, DesignCase{allpass, 0.06, -75.0, -75.0},
                    DesignCase{allpass, 0.10, -80.0, -80.0}, DesignCase{allpass, 0.12, -65.0, -65.0},
                    DesignCase{fir, 0.045, -120.0, -119.5}, DesignCase{fir, 0.2, -120.0, -94.0}));

// Through the whole chain at the host rate: a tone near the top of the audio band comes up with no image
// above the loosest up-sampling stage's stop band and round-trips at unity gain; a tone placed at the
// higher rate where the first stage's image of it would lie comes down no louder than that stage's
// down-sampling stop band.
struct ChainCase
{
    Quality quality;
    double rate;
    double imageDb; // the loosest up stage where the tone's images fall
    double aliasDb; // the first down stage
};

class OversamplerChains : public testing::TestWithParam<ChainCase>
{
};

TEST_P(OversamplerChains, ImagesAndAliasesStayBelowTheStopBands)
{
    const auto [quality, rate, imageDb, aliasDb] = GetParam();
    constexpr std::size_t block = 1000;
    constexpr std::size_t blocks = 8;
    Oversampler<double> oversampler;
    oversampler.prepare(OversamplerDesign::forQuality(quality, rate), 1, block);
    const std::size_t factor = oversampler.getFactor();

    // 0.4 of the host rate: 400 cycles a block, so each block of the up-sampled tone holds whole cycles of
    // it and of every image.
    constexpr double toneCycles = 400.0;
    std::vector<double> up;
    std::vector<double> roundTripped;
    Channels<double> signal(1, block);
    for (std::size_t b = 0; b < blocks; ++b)
    {
        for (std::size_t n = 0; n < block; ++n)
            signal.data[0][n] =
                0.5 * std::sin(2.0 * pi * toneCycles * static_cast<double>(b * block + n) / block);
        auto view = signal.view(0, block);
        auto upBlock = oversampler.processUp({view.channels, 1, block});
        up.insert(up.end(), upBlock.channel(0), upBlock.channel(0) + upBlock.numSamples);
        oversampler.processDown(view);
        roundTripped.insert(roundTripped.end(), signal.data[0].begin(), signal.data[0].end());
    }
    const std::size_t upLength = block * factor;
    const std::size_t lastUp = up.size() - upLength;
    const auto tone = component(up, lastUp, upLength, toneCycles);
    double worstImage = 0.0;
    for (std::size_t n = 0; n < upLength; ++n)
    {
        const double fitted =
            std::real(tone * std::polar(1.0, 2.0 * pi * toneCycles * static_cast<double>(n) / upLength));
        worstImage = std::max(worstImage, std::abs(up[lastUp + n] - fitted));
    }
    EXPECT_NEAR(std::abs(tone), 0.5, 0.5 * 1e-5);
    EXPECT_LE(worstImage, 0.5 * fromDb(imageDb)) << 20.0 * std::log10(worstImage / 0.5) << " dB";
    EXPECT_NEAR(std::abs(component(roundTripped, roundTripped.size() - block, block, toneCycles)), 0.5,
                0.5 * 1e-5);

    // 0.6 of the host rate, written straight into the up-sampled block: it would fold to 0.4.
    oversampler.reset();
    double worstAlias = 0.0;
    for (std::size_t b = 0; b < blocks; ++b)
    {
        auto view = signal.view(0, block);
        auto upBlock = oversampler.processUp({view.channels, 1, block});
        for (std::size_t n = 0; n < upBlock.numSamples; ++n)
            upBlock.channel(0)[n] = 0.5 * std::sin(2.0 * pi * 600.0 * static_cast<double>(b * upLength + n) /
                                                   static_cast<double>(upLength));
        oversampler.processDown(view);
        if (b >= blocks / 2)
            for (const double sample : signal.data[0])
                worstAlias = std::max(worstAlias, std::abs(sample));
    }
    EXPECT_LE(worstAlias, 0.5 * fromDb(aliasDb)) << 20.0 * std::log10(worstAlias / 0.5) << " dB";
}

INSTANTIATE_TEST_SUITE_P(EveryStageCount, OversamplerChains,
                         testing::Values(ChainCase{Quality::standard, 44100.0, -80.0, -75.0},
                                         ChainCase{Quality::standard, 96000.0, -90.0, -75.0},
                                         // The first linear-phase stage reaches -119.5 dB where the
                                         // images fall; the later ones add theirs, far lower.
                                         ChainCase{Quality::high, 44100.0, -119.0, -119.0},
                                         ChainCase{Quality::high, 96000.0, -119.0, -119.0},
                                         ChainCase{Quality::high, 192000.0, -119.0, -119.0}));

// Every stage count of both qualities, in both precisions, stereo.
struct PieceCase
{
    Quality quality;
    double rate;
};

class OversamplerPieces : public testing::TestWithParam<PieceCase>
{
protected:
    template <typename Sample> void check()
    {
        const auto [quality, rate] = GetParam();
        constexpr std::size_t maximumBlock = 512;
        constexpr std::size_t length = 6000;
        const auto design = OversamplerDesign::forQuality(quality, rate);
        const auto input = noise<Sample>(2, length, 7);

        Oversampler<Sample> oversampler;
        oversampler.prepare(design, 2, maximumBlock);
        auto whole = input;
        roundTrip(oversampler, whole, {maximumBlock});

        // The same samples cut into odd pieces, one of a single sample and one of none.
        auto pieces = input;
        oversampler.reset();
        roundTrip(oversampler, pieces, {1, 0, 37, 3, 500, 129, 2, 511});
        EXPECT_EQ(pieces.data, whole.data) << qualityName(quality) << " at " << rate;

        // From reset, the same input plays the same output again.
        auto again = input;
        oversampler.reset();
        roundTrip(oversampler, again, {maximumBlock});
        EXPECT_EQ(again.data, whole.data);

        // A mono run on the stereo preparation is the left channel's.
        Channels<Sample> mono(1, length);
        mono.data[0] = input.data[0];
        oversampler.reset();
        roundTrip(oversampler, mono, {maximumBlock});
        EXPECT_EQ(mono.data[0], whole.data[0]);
    }
};

TEST_P(OversamplerPieces, OutputDoesNotDependOnTheBlockSizeAndResetStartsAfresh)
{
    check<float>();
    check<double>();
}

INSTANTIATE_TEST_SUITE_P(
    EveryStageCount, OversamplerPieces,
    testing::Values(PieceCase{Quality::standard, 44100.0}, PieceCase{Quality::standard, 96000.0},
                    PieceCase{Quality::standard, 192000.0}, PieceCase{Quality::high, 44100.0},
                    PieceCase{Quality::high, 96000.0}, PieceCase{Quality::high, 192000.0},
                    PieceCase{Quality::high, 384000.0}, PieceCase{Quality::high, 768000.0}));
} // namespace
