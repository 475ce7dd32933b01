// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ControlLabels.h"

#include <gtest/gtest.h>

namespace
{
namespace profile = hesko::control_profile;

// Each table's labels, as labelsFor gives them, must match the list in the table's own position
// order; on a mismatch the message prints the labels joined with commas, so a reordering shows at
// once.
TEST(ControlLabels, LabelsComeInPositionOrder)
{
    const struct
    {
        const char* table;
        juce::StringArray labels;
        juce::StringArray expected;
    } cases[] = {
        {"low", profile::labelsFor(profile::lowFrequencies), {"20", "30", "60", "100"}},
        {"high boost",
         profile::labelsFor(profile::highBoostFrequencies),
         {"3", "4", "5", "8", "10", "12", "16"}},
        {"high atten", profile::labelsFor(profile::highAttenFrequencies), {"5", "10", "20"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.labels, c.expected) << c.table << ": " << c.labels.joinIntoString(",");
}

// Casts each entry's enum value to an index and expects it to equal the entry's position, printing
// the label of any entry that differs. The template takes any enum type and table length, so all
// three tables share one check.
template <typename E, std::size_t N>
void expectValueEqualsIndex(const std::array<profile::Choice<E>, N>& table)
{
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(static_cast<std::size_t>(table[i].value), i) << table[i].label;
}

TEST(ControlLabels, EachEntrysValueIsItsPosition)
{
    expectValueEqualsIndex(profile::lowFrequencies);
    expectValueEqualsIndex(profile::highBoostFrequencies);
    expectValueEqualsIndex(profile::highAttenFrequencies);
}
// What a read-out says, in each control's own unit; a damaged switch index reads as its nearest end.
TEST(ControlLabels, ReadOutsSayTheValueInItsUnit)
{
    // Plain values are in each control's own unit. A switch index past its end reads as the last
    // entry (lowFrequency 9 gives "100 Hz"), one below zero as the first (highAttenFrequency -1
    // gives "5 kHz"). outputGain -0.04 rounds to "0.0 dB" with no sign, and an unknown id reads as
    // empty text.
    const struct
    {
        const char* id;
        float plain;
        const char* text;
    } cases[] = {
        {"lowFrequency", 0.0f, "20 Hz"},
        {"lowFrequency", 9.0f, "100 Hz"},
        {"highBoostFrequency", 6.0f, "16 kHz"},
        {"highAttenFrequency", -1.0f, "5 kHz"},
        {"lowAtten", 10.0f, "Atten 10.00"},
        {"highBoost", 0.126f, "Boost 0.13"},
        {"outputGain", 0.0f, "Output 0.0 dB"},
        {"outputGain", -0.04f, "Output 0.0 dB"},
        {"outputGain", 12.0f, "Output +12.0 dB"},
        {"inputGain", -24.0f,
         "Input \xe2\x88\x92"
         "24.0 dB"},
        {"quality", 0.0f, "Quality Standard"},
        {"eqIn", 1.0f, "EQ In On"},
        {"analogNoise", 0.0f, "Analog Noise Off"},
        {"futureKnob", 1.0f, ""},
    };
    // The expected text goes through CharPointer_UTF8, so a case holding multi-byte characters is
    // compared as characters rather than as raw bytes.
    for (const auto& c : cases)
        EXPECT_EQ(profile::valueReadout(c.id, c.plain), juce::String(juce::CharPointer_UTF8(c.text)))
            << c.id << " at " << c.plain;
}
} // namespace

// Texts that mean nothing for a control give nothing, so a host keeps what it had and the host tool
// can refuse them.
TEST(HostTexts, NonsenseIsNotAValue)
{
    // Cases cover empty text, words, wrong units, doubled signs, a negative or zero frequency,
    // switch indices past their last position, and an id the table does not hold.
    const std::pair<const char*, const char*> cases[] = {
        {"lowFrequency", ""},
        {"lowFrequency", "deep"},
        {"lowFrequency", "-60"},
        {"lowFrequency", "60 MHz"},
        {"highBoostFrequency", "k"},
        {"highBoostFrequency", "8 kg"},
        {"highBoostFrequency", "0"},
        {"lowBoost", "loud"},
        {"lowBoost", "5 dB"},
        {"highBandwidth", "."},
        {"outputGain", "-3 Hz"},
        {"outputGain", "--3"},
        {"inputGain", "dB"},
        {"eqIn", "maybe"},
        {"analogNoise", "2"},
        {"quality", "ultra"},
        {"quality", "3"},
        {"notOurs", "1"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_FALSE(hesko::control_profile::parseHostText(id, text).has_value())
            << id << " \"" << text << "\"";
    // An unknown id gives empty text in the other direction too.
    EXPECT_EQ(hesko::control_profile::hostText("notOurs", 1.0f), "");
}
