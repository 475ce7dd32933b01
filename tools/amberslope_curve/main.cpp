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

#include "../StrictNumber.h"
#include "dsp/ControlProfile.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/LoudnessChange.h"
#include "dsp/circuit/RealtimePassiveEq.h"
#include "state/ParameterMapping.h"
#include "state/ParameterText.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace
{
using hesko::dsp::ProgramEqParameters;
namespace ids = hesko::parameter_ids;
namespace profile = hesko::control_profile;
using hesko::tools::strictNumber;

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
        "  --set         one setting or several separated by commas (ID=VALUE, values as a host takes\n"
        "                them: 12k, 6,25, +3 dB); every parameter of the plug-in, listed below\n"
        "  --freqs       the frequencies in Hz, above 0 and up to half the rate\n"
        "  --points N    N log-spaced frequencies from 10 Hz to 0.45 x rate, 2 to 100000 (default 61)\n"
        "  --relative    the gain against the flat setting\n"
        "Exit status: 0 done, 1 the network cannot be built, 2 a command line that cannot be carried out.\n"
        "\n"
        "Parameters (the second setting's, ending in 2, print a second column in Dual and Mid/Side; Auto\n"
        "Gain takes each setting's K-weighted pink-noise loudness change off its curve; Mix blends each\n"
        "with the delayed input; the trims shift the curves; Quality and Analog Noise change nothing here):\n");
    for (const auto& row : hesko::parameters::table)
        std::printf("  %-28s %s\n", std::string(row.id).c_str(), hesko::parameters::whatItTakes(row).c_str());
}

// One line saying why, one saying where to read on.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "amberslope-curve: %s\nsee amberslope-curve --help\n", message.c_str());
    return 2;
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

// One ID=VALUE applied to `plain`, or the message saying what is wrong with it.
std::optional<std::string> apply(hesko::PlainParameterValues& plain, const std::string& setting)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
        return "--set takes ID=VALUE, not \"" + setting + "\"";
    const auto id = setting.substr(0, equals);
    const auto text = setting.substr(equals + 1);
    const auto* row = hesko::parameters::find(id);
    if (row == nullptr)
        return "unknown parameter " + id + " (see amberslope-curve --help for the IDs)";
    const auto value = hesko::parameters::parseExactly(*row, text);
    if (!value)
        return id + " takes " + hesko::parameters::whatItTakes(*row) + ", not \"" + text + "\"";
    plain[hesko::parameters::indexOf(id)] = *value;
    return std::nullopt;
}

// A --set list split at its commas, where a comma followed by a value alone ("lowBoost=6,25") is the
// value's decimal comma.
std::vector<std::string> settingsIn(const std::string& list)
{
    std::vector<std::string> settings;
    for (auto& item : splitAtCommas(list))
    {
        if (!settings.empty() && !item.empty() && item.find('=') == std::string::npos &&
            !settings.back().empty())
            settings.back() += "," + item;
        else
            settings.push_back(std::move(item));
    }
    return settings;
}
} // namespace

int main(int argc, char* argv[])
{
    double rate = 48000.0;
    int points = 61;
    bool pointsGiven = false;
    bool relative = false;
    // Every parameter at its default until --set says otherwise.
    hesko::PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = hesko::parameters::table[i].defaultValue;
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
            for (const auto& setting : settingsIn(value))
                if (const auto error = apply(plain, setting))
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
    const auto request = hesko::mapParameters(plain);
    const bool two = request.stereoMode != profile::StereoMode::stereo;
    const std::array<ProgramEqParameters, 2> settings{request.equalizer, request.secondEqualizer};
    std::array<hesko::dsp::circuit::RealtimePassiveEq, 2> eqs;
    hesko::dsp::circuit::RealtimePassiveEq flat;
    std::array<double, 2> correctionDb{};
    const double trim = request.inputGain * request.outputGain;
    try
    {
        for (std::size_t k = 0; k < (two ? 2u : 1u); ++k)
        {
            eqs[k].prepare(rate, settings[k]);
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
        // The trims act on the processed share only: the Mix's dry share is the untrimmed input.
        const auto response =
            [f, &request](const hesko::dsp::circuit::RealtimePassiveEq& e, double correction, double gain)
        {
            const auto h = hesko::dsp::circuit::frequencyResponse(e.getCircuit(), f) / e.getInsertionGain() *
                           std::pow(10.0, correction / 20.0) * gain;
            return request.mix * h + (1.0 - request.mix);
        };
        const auto db = [&](const hesko::dsp::circuit::RealtimePassiveEq& e, double correction)
        {
            const double level = 20.0 * std::log10(std::abs(response(e, correction, trim)));
            return relative ? level - 20.0 * std::log10(std::abs(response(flat, 0.0, 1.0))) : level;
        };
        if (two)
            std::printf("%.6g,%.6f,%.6f\n", f, db(eqs[0], correctionDb[0]), db(eqs[1], correctionDb[1]));
        else
            std::printf("%.6g,%.6f\n", f, db(eqs[0], correctionDb[0]));
    }
    return 0;
}
