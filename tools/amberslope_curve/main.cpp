// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-curve: the passive network's exact magnitude response as CSV, straight from the DSP core
// (no plug-in, no oversampling, no amplifier).
//
//   amberslope-curve [--rate HZ] [--set ID=VALUE[,ID=VALUE...] ...] [--freqs F1,F2,... | --points N]
//                    [--relative]
//
// With Stereo Mode Dual or Mid/Side a second column gives the second setting's curve; Auto Gain takes
// each setting's pink-noise loudness change off its curve; Mix blends each with the delayed input.

#include "dsp/ControlProfile.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/LoudnessChange.h"
#include "dsp/circuit/RealtimePassiveEq.h"
#include "state/ParameterIds.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
using hesko::dsp::ProgramEqParameters;
namespace ids = hesko::parameter_ids;
namespace profile = hesko::control_profile;

constexpr double lowestRate = 8000.0;
constexpr double highestRate = 768000.0;
constexpr int mostPoints = 100000;

void printHelp()
{
    std::printf(
        "usage: amberslope-curve [--rate HZ] [--set ID=VALUE[,ID=VALUE...] ...] [--freqs F1,F2,... | "
        "--points N]\n"
        "                        [--relative]\n"
        "       amberslope-curve --help | --version\n"
        "\n"
        "Prints the passive network's magnitude response for one setting as CSV (frequency_hz, then the\n"
        "gain in dB after the make-up for the network's insertion loss, or with --relative against the\n"
        "flat setting).\n"
        "  --rate HZ     the sample rate the network is compiled at, 8000 to 768000 (default 48000)\n"
        "  --set         one setting or several separated by commas; IDs and what they take:\n"
        "                  lowFrequency        20, 30, 60 or 100 (Hz)\n"
        "                  lowBoost, lowAtten  0 to 10\n"
        "                  highBoostFrequency  3, 4, 5, 8, 10, 12 or 16 (kHz)\n"
        "                  highBoost, highBandwidth  0 to 10\n"
        "                  highAttenFrequency  5, 10 or 20 (kHz)\n"
        "                  highAtten           0 to 10\n"
        "                  eqIn                on or off (off: every amount at 0, the network in)\n"
        "                  the same with 2 appended (lowBoost2, ..., eqIn2): the second setting\n"
        "                  stereoMode          Stereo, Dual or Mid/Side (Dual and Mid/Side print the\n"
        "                                      second setting's curve in a second column)\n"
        "                  autoGain            on or off (on: each curve less its setting's K-weighted\n"
        "                                      pink-noise loudness change against the flat setting)\n"
        "                  mix                 0 to 100 (percent: each curve blended with the delayed "
        "input)\n"
        "                (the network alone: output trim, Input, Quality and noise are the plug-in's)\n"
        "  --freqs       the frequencies in Hz, above 0 and up to half the rate\n"
        "  --points N    N log-spaced frequencies from 10 Hz to 0.45 x rate, 2 to 100000 (default 61)\n"
        "  --relative    the gain against the flat setting\n"
        "Exit status: 0 done, 1 the network cannot be built, 2 a command line that cannot be carried out.\n");
}

// One line saying why, one saying where to read on.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "amberslope-curve: %s\nsee amberslope-curve --help\n", message.c_str());
    return 2;
}

// The whole text as one finite decimal number, or nothing: "5junk", "", "abc", "nan", "0x3c" are none.
std::optional<double> strictNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<std::string> splitAtCommas(const std::string& list)
{
    std::vector<std::string> items;
    for (std::size_t start = 0;;)
    {
        const auto comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

template <typename E, std::size_t N> std::string positions(const std::array<profile::Choice<E>, N>& table)
{
    std::string text;
    for (std::size_t i = 0; i < N; ++i)
        text += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + table[i].label;
    return text;
}

// A switch set to the position whose panel label is `value`; false for a value between positions.
template <typename E, std::size_t N>
bool setSwitch(E& field, double value, const std::array<profile::Choice<E>, N>& table)
{
    for (const auto& choice : table)
        if (std::strtod(choice.label, nullptr) == value)
        {
            field = choice.value;
            return true;
        }
    return false;
}

// What the command line asks for: the two settings (each with its EQ In) and the listening controls.
struct Request
{
    std::array<ProgramEqParameters, 2> settings{};
    std::array<bool, 2> eqIn{true, true};
    profile::StereoMode stereoMode = profile::StereoMode::stereo;
    bool autoGain = false;
    double mix = 1.0;
};

bool sameWord(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

std::optional<bool> onOff(const std::string& text)
{
    if (sameWord(text, "on") || text == "1")
        return true;
    if (sameWord(text, "off") || text == "0")
        return false;
    return std::nullopt;
}

// One ID=VALUE applied to `request`, or the message saying what is wrong with it.
std::optional<std::string> apply(Request& request, const std::string& setting)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
        return "--set takes ID=VALUE, not \"" + setting + "\"";
    const auto fullId = setting.substr(0, equals);
    const auto text = setting.substr(equals + 1);
    const auto value = strictNumber(text);
    const auto refused = [&](const std::string& takes)
    { return fullId + " takes " + takes + ", not \"" + text + "\""; };
    if (fullId == ids::stereoMode)
    {
        for (const auto& choice : profile::stereoModes)
            if (sameWord(text, choice.label))
            {
                request.stereoMode = choice.value;
                return std::nullopt;
            }
        return refused(positions(profile::stereoModes));
    }
    if (fullId == ids::autoGain)
    {
        const auto on = onOff(text);
        if (!on)
            return refused("on or off");
        request.autoGain = *on;
        return std::nullopt;
    }
    if (fullId == ids::mix)
    {
        if (!value || *value < 0.0 || *value > 100.0)
            return refused("a number from 0 to 100 (%)");
        request.mix = *value / 100.0;
        return std::nullopt;
    }
    // The second setting's IDs are the first's with a 2.
    const std::string id = ids::firstSettingIdOf(fullId.c_str());
    const std::size_t which = id != fullId ? 1 : 0;
    auto& p = request.settings[which];
    const auto amount = [&](float& field) -> std::optional<std::string>
    {
        if (!value || *value < 0.0 || *value > 10.0)
            return refused("a number from 0 to 10");
        field = static_cast<float>(*value);
        return std::nullopt;
    };
    if (id == ids::lowFrequency)
        return value && setSwitch(p.lowFrequency, *value, profile::lowFrequencies)
                   ? std::nullopt
                   : std::optional(refused(positions(profile::lowFrequencies) + " (Hz)"));
    if (id == ids::highBoostFrequency)
        return value && setSwitch(p.highBoostFrequency, *value, profile::highBoostFrequencies)
                   ? std::nullopt
                   : std::optional(refused(positions(profile::highBoostFrequencies) + " (kHz)"));
    if (id == ids::highAttenFrequency)
        return value && setSwitch(p.highAttenFrequency, *value, profile::highAttenFrequencies)
                   ? std::nullopt
                   : std::optional(refused(positions(profile::highAttenFrequencies) + " (kHz)"));
    if (id == ids::lowBoost)
        return amount(p.lowBoost);
    if (id == ids::lowAtten)
        return amount(p.lowAtten);
    if (id == ids::highBoost)
        return amount(p.highBoost);
    if (id == ids::highBandwidth)
        return amount(p.highBandwidth);
    if (id == ids::highAtten)
        return amount(p.highAtten);
    if (id == ids::eqIn)
    {
        const auto on = onOff(text);
        if (!on)
            return refused("on or off");
        request.eqIn[which] = *on;
        return std::nullopt;
    }
    return "unknown parameter " + fullId +
           " (the network's are lowFrequency, lowBoost, lowAtten, highBoostFrequency, highBoost, "
           "highBandwidth, highAttenFrequency, highAtten, eqIn, each also with 2 for the second setting; "
           "then stereoMode, autoGain, mix)";
}
} // namespace

int main(int argc, char* argv[])
{
    double rate = 48000.0;
    int points = 61;
    bool pointsGiven = false;
    bool relative = false;
    Request request;
    std::vector<double> frequencies;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            printHelp();
            return 0;
        }
        if (arg == "--version")
        {
            std::printf("amberslope-curve %s\n", AMBERSLOPE_VERSION);
            return 0;
        }
        if (arg == "--relative")
        {
            relative = true;
            continue;
        }
        if (arg != "--rate" && arg != "--points" && arg != "--freqs" && arg != "--set")
            return refuse(arg.rfind('-', 0) == 0 ? "unknown option " + arg
                                                 : "unexpected \"" + arg + "\" (values follow their option)");
        if (i + 1 >= argc)
            return refuse(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--rate")
        {
            const auto number = strictNumber(value);
            if (!number || *number < lowestRate || *number > highestRate)
                return refuse("--rate takes a number from 8000 to 768000, not \"" + value + "\"");
            rate = *number;
        }
        else if (arg == "--points")
        {
            const auto number = strictNumber(value);
            if (!number || *number < 2 || *number > mostPoints || std::floor(*number) != *number)
                return refuse("--points takes a whole number from 2 to 100000, not \"" + value + "\"");
            points = static_cast<int>(*number);
            pointsGiven = true;
        }
        else if (arg == "--freqs")
        {
            for (const auto& item : splitAtCommas(value))
            {
                const auto frequency = strictNumber(item);
                if (!frequency || *frequency <= 0.0)
                    return refuse("--freqs takes frequencies in Hz above 0, not \"" + item + "\"");
                frequencies.push_back(*frequency);
            }
        }
        else
            for (const auto& setting : splitAtCommas(value))
                if (const auto error = apply(request, setting))
                    return refuse(*error);
    }
    if (pointsGiven && !frequencies.empty())
        return refuse("--freqs and --points exclude each other");
    // Above half the rate a sampled network has no response of its own: it would print an alias.
    for (const double f : frequencies)
        if (f > rate / 2.0)
        {
            char message[200];
            std::snprintf(message, sizeof message, "--freqs: %g Hz is above %g Hz, half the rate of %g Hz", f,
                          rate / 2.0, rate);
            return refuse(message);
        }
    if (frequencies.empty())
        for (int k = 0; k < points; ++k)
            frequencies.push_back(10.0 * std::pow(0.45 * rate / 10.0, k / double(points - 1)));

    // Each setting as the plug-in maps it: EQ In off leaves the network in with every amount at zero.
    const bool two = request.stereoMode != profile::StereoMode::stereo;
    std::array<hesko::dsp::circuit::RealtimePassiveEq, 2> eqs;
    hesko::dsp::circuit::RealtimePassiveEq flat;
    std::array<double, 2> correctionDb{};
    try
    {
        for (std::size_t k = 0; k < (two ? 2u : 1u); ++k)
        {
            auto p = request.settings[k];
            if (!request.eqIn[k])
                p.lowBoost = p.lowAtten = p.highBoost = p.highAtten = 0.0f;
            eqs[k].prepare(rate, p);
            if (request.autoGain)
                correctionDb[k] = -hesko::dsp::circuit::loudnessChangeDb(eqs[k]);
        }
        flat.prepare(rate, ProgramEqParameters{});
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "amberslope-curve: %s\n", e.what());
        return 1;
    }

    const char* column = relative ? "gain_relative_to_flat_db" : "gain_db";
    if (!two)
        std::printf("frequency_hz,%s\n", column);
    else if (request.stereoMode == profile::StereoMode::dual)
        std::printf("frequency_hz,left_%s,right_%s\n", column, column);
    else
        std::printf("frequency_hz,mid_%s,side_%s\n", column, column);
    for (double f : frequencies)
    {
        // The made-up response, corrected and blended with the delayed input as the plug-in plays it.
        const auto response =
            [f, &request](const hesko::dsp::circuit::RealtimePassiveEq& e, double correction)
        {
            const auto h = hesko::dsp::circuit::frequencyResponse(e.getCircuit(), f) / e.getInsertionGain() *
                           std::pow(10.0, correction / 20.0);
            return request.mix * h + (1.0 - request.mix);
        };
        const auto db = [&](const hesko::dsp::circuit::RealtimePassiveEq& e, double correction)
        {
            const double level = 20.0 * std::log10(std::abs(response(e, correction)));
            return relative ? level - 20.0 * std::log10(std::abs(response(flat, 0.0))) : level;
        };
        if (two)
            std::printf("%.6g,%.6f,%.6f\n", f, db(eqs[0], correctionDb[0]), db(eqs[1], correctionDb[1]));
        else
            std::printf("%.6g,%.6f\n", f, db(eqs[0], correctionDb[0]));
    }
    return 0;
}
