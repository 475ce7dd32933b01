// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 bundle in the tests' own host on lilv (as Ardour and jalv load it): a state saved by an older
// release loads and sounds as it did, a state saved now comes back whole, and the inline display draws
// the response curve at the host's size and asks to be drawn again when a setting moves.
#include "LilvHost.h"
#include "lv2/Lv2InlineDisplay.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using hesko::test::LilvHost;
const std::string uri = AMBERSLOPE_LV2_URI;
const std::string bundle = AMBERSLOPE_LV2_BUNDLE;

juce::File fixtures()
{
    return juce::File(AMBERSLOPE_TEST_FIXTURE_DIR).getChildFile("states");
}

// The fixture's input: tones of 100 Hz, 3 kHz and 12 kHz at 0.3 each on the left, 100 Hz and 5 kHz on
// the right (a side for Mid/Side), 9600 samples at 48 kHz.
std::vector<std::vector<float>> tones()
{
    constexpr int n = 9600;
    std::vector<std::vector<float>> in(2, std::vector<float>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0, turn = 2.0 * juce::MathConstants<double>::pi;
        in[0][static_cast<std::size_t>(i)] =
            static_cast<float>(0.3 * std::sin(turn * 100 * t) + 0.3 * std::sin(turn * 3000 * t) +
                               0.3 * std::sin(turn * 12000 * t));
        in[1][static_cast<std::size_t>(i)] =
            static_cast<float>(0.3 * std::sin(turn * 100 * t) + 0.2 * std::sin(turn * 5000 * t));
    }
    return in;
}

// Error energy against the reference's, in dB; the worse channel.
double errorDb(const std::vector<std::vector<float>>& reference,
               const std::vector<std::vector<float>>& played)
{
    double worst = -400.0;
    for (std::size_t c = 0; c < reference.size(); ++c)
    {
        double error = 0.0, signal = 0.0;
        for (std::size_t i = 0; i < reference[c].size(); ++i)
        {
            const double d = static_cast<double>(played[c][i]) - reference[c][i];
            error += d * d;
            signal += static_cast<double>(reference[c][i]) * reference[c][i];
        }
        worst = std::max(worst, error > 0.0 ? 10.0 * std::log10(error / signal) : -400.0);
    }
    return worst;
}

std::vector<std::vector<float>> fixtureOutput()
{
    std::vector<std::vector<float>> reference(2, std::vector<float>(9600));
    std::ifstream file(fixtures().getChildFile("v7-lv2-mid-side-48k.f32").getFullPathName().toStdString(),
                       std::ios::binary);
    for (auto& channel : reference)
        file.read(reinterpret_cast<char*>(channel.data()), static_cast<std::streamsize>(channel.size() * 4));
    EXPECT_TRUE(file.good());
    return reference;
}

std::string fixturePreset()
{
    return fixtures().getChildFile("v7-lv2-preset.lv2/state.ttl").getFullPathName().toStdString();
}

// A preset that 0.8.0's LV2 saved through lilv's state API (its port values and its state string), and
// what 0.8.0 played with it: Mid/Side, 30 Hz with low boost 6, the side's 10 kHz boost at 5, Quality
// High, output −3 dB, Mix 80 %. It plays the same restored as hosts restore it, and from its state string
// alone (a host that restores no port values).
TEST(Lv2State, APresetSavedByAnOlderReleaseLoadsAndSoundsAsItDid)
{
    const auto reference = fixtureOutput();
    for (const bool withPorts : {true, false})
    {
        SCOPED_TRACE(withPorts ? "with its port values" : "its state alone");
        LilvHost host(bundle, uri);
        ASSERT_TRUE(host.ready()) << host.problem();
        ASSERT_TRUE(host.restoreState(fixturePreset(), withPorts));
        EXPECT_EQ(host.get("stereoMode"), withPorts ? 2.0f : 0.0f);
        const auto played = host.play(tones());
        EXPECT_LT(errorDb(reference, played), -120.0);
        EXPECT_EQ(host.get("latency"), 104.0f) << "High's latency";
    }
}

// A state saved now, restored into a new instance from its state alone, plays the same; a state whose
// text is damaged changes nothing.
TEST(Lv2State, AStateSavedNowComesBackWholeAndADamagedOneChangesNothing)
{
    const auto directory = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("lv2-state-now.lv2");
    directory.deleteRecursively();
    const auto state = directory.getChildFile("state.ttl").getFullPathName().toStdString();
    LilvHost saving(bundle, uri);
    ASSERT_TRUE(saving.ready()) << saving.problem();
    saving.set("stereoMode", 1.0f);
    saving.set("highBoost", 7.0f);
    saving.set("highAtten2", 4.0f);
    saving.set("autoGain", 1.0f);
    const auto expected = saving.play(tones()); // from rest, as the restored instance plays
    ASSERT_TRUE(saving.saveState(directory.getFullPathName().toStdString()));
    const auto saved = directory.getChildFile("state.ttl").loadFileAsString();
    EXPECT_TRUE(saved.contains(juce::String(uri) + ":StateString")) << "under the key every release reads";

    LilvHost restored(bundle, uri);
    ASSERT_TRUE(restored.restoreState(state, false));
    EXPECT_LT(errorDb(expected, restored.play(tones())), -120.0);

    // The text damaged inside: the instance keeps its own setting (low boost 3), and says so.
    const auto damaged = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("lv2-state-damaged.lv2");
    damaged.deleteRecursively();
    ASSERT_TRUE(directory.copyDirectoryTo(damaged));
    auto text = saved;
    const auto at = text.indexOf(":StateString> \"") + 15;
    text = text.substring(0, at + 20) + "@@@@" + text.substring(at + 24);
    ASSERT_TRUE(damaged.getChildFile("state.ttl").replaceWithText(text));
    LilvHost kept(bundle, uri), untouched(bundle, uri);
    kept.set("lowBoost", 3.0f);
    untouched.set("lowBoost", 3.0f);
    kept.play(tones());
    untouched.play(tones());
    kept.restoreState(damaged.getChildFile("state.ttl").getFullPathName().toStdString(), false);
    EXPECT_LT(errorDb(untouched.play(tones()), kept.play(tones())), -120.0);
}

// The picture a host asks for, and the rows of the first setting's (amber) and the second's (blue)
// curve in each column: the brightest row of that colour, or -1.
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    int curveRow(int x, bool second) const
    {
        for (int y = 0; y < height; ++y)
        {
            const auto p = at(x, y);
            const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff),
                      b = static_cast<int>(p & 0xff);
            const bool amber = r > 180 && g > 110 && b < 90;
            const bool blue = b > 180 && r < 160;
            if (second ? blue : amber)
                return y;
        }
        return -1;
    }
};

Picture render(const LilvHost& host, std::uint32_t width, std::uint32_t maxHeight)
{
    const auto* display = static_cast<const HeskoLv2InlineDisplayInterface*>(
        host.extension(HESKO_LV2_INLINE_DISPLAY_INTERFACE));
    Picture picture;
    if (display == nullptr)
        return picture;
    const auto* image = display->render(host.handle(), width, maxHeight);
    if (image == nullptr)
        return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<std::size_t>(image->width * image->height));
    for (int y = 0; y < image->height; ++y)
        std::memcpy(picture.pixels.data() + y * image->width, image->data + y * image->stride,
                    static_cast<std::size_t>(image->width) * 4);
    return picture;
}

TEST(Lv2InlineDisplay, DrawsTheResponseAtTheHostsSize)
{
    LilvHost host(bundle, uri);
    ASSERT_TRUE(host.ready()) << host.problem();
    ASSERT_NE(host.extension(HESKO_LV2_INLINE_DISPLAY_INTERFACE), nullptr);
    const std::vector<std::vector<float>> block(2, std::vector<float>(256));
    host.play(block);

    // Flat: the curve lies along the middle, opaque.
    const auto flat = render(host, 160, 200);
    ASSERT_EQ(flat.width, 160);
    EXPECT_EQ(flat.height, 80) << "twice as wide as high where the host allows";
    EXPECT_EQ(flat.at(3, 3) >> 24, 0xffu) << "opaque";
    for (const int x : {10, 80, 150})
        EXPECT_NEAR(flat.curveRow(x, false), 40, 3) << x;
    EXPECT_EQ(flat.curveRow(80, true), -1) << "one setting in Stereo";
    EXPECT_EQ(render(host, 100, 30).height, 30) << "no higher than the host allows";

    // A low boost raises the left end; the second setting of Mid/Side is drawn apart.
    host.set("lowBoost", 10.0f);
    host.set("stereoMode", 2.0f);
    host.set("highBoost2", 10.0f);
    host.play(block);
    const auto boosted = render(host, 160, 80);
    EXPECT_LT(boosted.curveRow(8, false), 30) << "the lows up";
    EXPECT_NEAR(boosted.curveRow(80, false), 40, 4) << "1 kHz about level";
    EXPECT_GE(boosted.curveRow(150, true), 0) << "the side's curve";
    EXPECT_LT(boosted.curveRow(130, true), 34) << "the side's highs up";
}

TEST(Lv2InlineDisplay, AsksToBeDrawnAgainOnlyWhenASettingMoved)
{
    LilvHost host(bundle, uri);
    ASSERT_TRUE(host.ready()) << host.problem();
    const std::vector<std::vector<float>> block(2, std::vector<float>(256));
    host.play(block);
    const int first = host.drawsQueued();
    EXPECT_GE(first, 1) << "drawn once from the start";
    host.play(block);
    host.play(block);
    EXPECT_EQ(host.drawsQueued(), first) << "nothing moved";
    host.set("highAtten", 5.0f);
    host.play(block);
    EXPECT_EQ(host.drawsQueued(), first + 1);
    host.play(block);
    EXPECT_EQ(host.drawsQueued(), first + 1);
}
} // namespace
