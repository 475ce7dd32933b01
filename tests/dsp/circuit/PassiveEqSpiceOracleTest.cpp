// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// An independent oracle for the curves: the same passive network, written out here as a SPICE netlist
// from the component values, is solved by ngspice's AC analysis. The digital network's exact response
// at f must equal the analog one at the pre-warped frequency (fs/pi) tan(pi f / fs). This checks the
// component model, the wiring, the trapezoidal discretisation, the nodal solver and the state-space
// extraction together.
#include "PassiveEqFixtures.h"
#include "dsp/circuit/PassiveNetworkSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace
{
using namespace hesko::dsp;
using circuit::passive_model::PassiveNetworkSpec;
using hesko::test::record;
using LF = LowFrequency;
using HBF = HighBoostFrequency;
using HAF = HighAttenFrequency;
namespace fs = std::filesystem;

// Writes the network built from each record as a netlist, runs ngspice in batch mode in a fresh
// temporary directory, and reads back frequency, real and imaginary triples. SetUp creates the
// directory and TearDown removes it, so runNgspice only works between them; each call overwrites
// the same netlist, data and log files. The first test sweeps four rates over a list of settings
// and maps each analog point back through the inverse warp before comparing magnitudes. The second
// test drives the running equaliser with sines and compares the fitted amplitude, after undoing
// the insertion gain, at three points of the sweep.
struct AnalogPoint
{
    double frequency;
    std::complex<double> response;
};

std::string value(double v)
{
    char text[40];
    // %.17g prints enough significant digits for a double to read back unchanged, so ngspice sees
    // exactly the spec's component values. The 40-character buffer holds the longest such form.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The network as its schematic reads, with named nodes.
std::string netlist(const PassiveNetworkSpec& s, double maxFrequency, const fs::path& output)
{
    std::ostringstream n;
    // Node 0 is SPICE ground. The unit AC source makes vr(out) and vi(out) the complex transfer
    // function. The sweep takes 60 points per decade from 10 Hz up to maxFrequency. wr_singlescale
    // makes wrdata write the frequency column once, so each row has the three columns that
    // runNgspice reads.
    n << "* passive program EQ network\n"
      << "Vin in 0 DC 0 AC 1\n"
      << "R_boost_upper in boost_wiper " << value(s.highBoostUpperResistance) << "\n"
      << "R_boost_lower boost_wiper junction " << value(s.highBoostLowerResistance) << "\n"
      << "C_resonator boost_wiper res_mid " << value(s.highBoostCapacitance) << "\n"
      << "L_resonator res_mid res_end " << value(s.highBoostInductance) << "\n"
      << "R_bandwidth res_end junction " << value(s.bandwidthResistance) << "\n"
      << "R_low_atten junction low_out " << value(s.lowAttenResistance) << "\n"
      << "C_low_atten junction low_out " << value(s.lowAttenCapacitance) << "\n"
      << "R_out_series low_out out " << value(s.outputSeriesResistance) << "\n"
      << "R_out_shunt out return " << value(s.outputShuntResistance) << "\n"
      << "R_low_boost return 0 " << value(s.lowBoostResistance) << "\n"
      << "C_low_boost return 0 " << value(s.lowBoostCapacitance) << "\n"
      << "R_atten_upper junction atten_wiper " << value(s.highAttenUpperResistance) << "\n"
      << "R_atten_lower atten_wiper return " << value(s.highAttenLowerResistance) << "\n"
      << "C_atten atten_wiper atten_tap " << value(s.highAttenCapacitance) << "\n"
      << "R_atten_series atten_tap return " << value(s.highAttenSeriesResistance) << "\n"
      << ".control\n"
      << "set wr_singlescale\n"
      << "ac dec 60 10 " << value(maxFrequency) << "\n"
      << "wrdata " << output.string() << " vr(out) vi(out)\n"
      << "quit\n"
      << ".endc\n"
      << ".end\n";
    return n.str();
}

class SpiceOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created path. If
        // creation fails, the ASSERT ends SetUp and the test does not run.
        char pattern[] = "/tmp/amberslope-spice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::vector<AnalogPoint> runNgspice(const PassiveNetworkSpec& spec, double maxFrequency)
    {
        const auto circuitFile = directory / "network.cir";
        const auto dataFile = directory / "response.txt";
        // The temporary ofstream is flushed and closed at the end of this statement, so the
        // netlist is complete on disk before ngspice starts.
        std::ofstream(circuitFile) << netlist(spec, maxFrequency, dataFile);
        // Both stdout and stderr go to a log file in the same directory, which keeps the test
        // output quiet.
        const std::string command =
            "ngspice -b " + circuitFile.string() + " > " + (directory / "log").string() + " 2>&1";
        const int status = std::system(command.c_str());
        // This is an EXPECT, so a failed run carries on. A missing data file then yields no
        // points, and the callers' size assertions stop the test.
        EXPECT_EQ(status, 0) << "ngspice failed (is the ngspice package installed?): " << command;

        std::vector<AnalogPoint> points;
        std::ifstream data(dataFile);
        double f = 0, re = 0, im = 0;
        // Reading stops at end of file or at the first token that is not a number.
        while (data >> f >> re >> im)
            points.push_back({f, {re, im}});
        return points;
    }

    fs::path directory;
};

// Yields 31 records: 12 low-band, 14 high-boost, 3 high-attenuation and 2 combined. Switch
// positions come from casting the loop integers to the enums.
std::vector<ProgramEqParameters> oracleSettings()
{
    std::vector<ProgramEqParameters> settings;
    // Every low switch position, boost and cut together and apart.
    for (int lf = 0; lf < 4; ++lf)
    {
        settings.push_back(record(LF(lf), 10, 10, HBF::khz8, 0, 5, HAF::khz10, 0));
        settings.push_back(record(LF(lf), 6.5f, 0, HBF::khz8, 0, 5, HAF::khz10, 0));
        settings.push_back(record(LF(lf), 0, 8, HBF::khz8, 0, 5, HAF::khz10, 0));
    }
    // Every high-boost position at both bandwidth extremes, with some attenuation alongside.
    for (int hbf = 0; hbf < 7; ++hbf)
    {
        settings.push_back(record(LF::hz60, 0, 0, HBF(hbf), 10, 0, HAF::khz10, 0));
        settings.push_back(record(LF::hz60, 0, 0, HBF(hbf), 7, 10, HAF::khz20, 6));
    }
    // Every high-attenuation position.
    for (int haf = 0; haf < 3; ++haf)
        settings.push_back(record(LF::hz30, 0, 0, HBF::khz8, 0, 5, HAF(haf), 10));
    // Both bands working at once, and the flat network.
    settings.push_back(record(LF::hz100, 4, 7, HBF::khz12, 9, 3, HAF::khz5, 5));
    settings.push_back(ProgramEqParameters{});
    return settings;
}

TEST_F(SpiceOracle, DigitalNetworkMatchesNgspiceAtThePrewarpedFrequencies)
{
    constexpr double pi = std::numbers::pi;
    std::size_t comparisons = 0;
    // Four rates times 31 settings makes 124 ngspice runs.
    for (double rate : {48000.0, 176400.0, 192000.0, 384000.0})
        for (const auto& p : oracleSettings())
        {
            SCOPED_TRACE(hesko::test::describe(p) + " @ " + std::to_string(rate) + " Hz");
            const auto eq = hesko::test::preparedEq(rate, p);
            const auto spec = circuit::passive_model::buildNetworkSpec(p, rate);
            // This is the analog frequency that the pre-warp sends 0.45·rate to, plus 1% so the
            // sweep reaches past it. At 48 kHz: tan(0.45π) ≈ 6.314, times 48000/π gives about 96
            // 467 Hz, and ×1.01 gives about 97 431 Hz.
            const double maxAnalog = std::tan(0.45 * pi) * rate / pi * 1.01;
            const auto analog = runNgspice(spec, maxAnalog);
            // Four decades at 60 points each gives about 240 rows, so 100 is only a floor that a
            // failed or truncated run would miss.
            ASSERT_GT(analog.size(), 100u);

            double worstDb = 0.0;
            std::size_t checked = 0;
            for (const auto& point : analog)
            {
                // The digital frequency that the bilinear map sends to this analog one.
                const double digital = rate / pi * std::atan(pi * point.frequency / rate);
                // Points below 20 Hz or above 0.45·rate are skipped. atan keeps every mapped
                // frequency under rate/2.
                if (digital < 20.0 || digital > 0.45 * rate)
                    continue;
                const double digitalDb = hesko::test::networkDb(eq, digital);
                const double analogDb = 20.0 * std::log10(std::abs(point.response));
                // Keeps the largest absolute dB difference over all points checked for this
                // setting.
                worstDb = std::max(worstDb, std::abs(digitalDb - analogDb));
                ++checked;
            }
            // 0.001 dB is about a 0.0115% magnitude difference.
            EXPECT_LT(worstDb, 0.001);
            EXPECT_GT(checked, 150u);
            comparisons += checked;
        }
    RecordProperty("comparisons", static_cast<int>(comparisons));
}

TEST_F(SpiceOracle, SettledSinesAgreeWithTheOracleAtSpotFrequencies)
{
    constexpr double pi = std::numbers::pi;
    const double rate = 48000.0;
    // Low boost and cut both at 10 at 60 Hz, and high boost 10 at 8 kHz with bandwidth 0.
    const auto p = record(LF::hz60, 10, 10, HBF::khz8, 10, 0, HAF::khz10, 0);
    const auto spec = circuit::passive_model::buildNetworkSpec(p, rate);
    const auto analog = runNgspice(spec, std::tan(0.45 * pi) * rate / pi * 1.01);
    ASSERT_FALSE(analog.empty());

    auto eq = hesko::test::preparedEq(rate, p);
    // Takes the analog points at one fifth, one half and four fifths of the way through the sweep.
    for (std::size_t index : {analog.size() / 5, analog.size() / 2, analog.size() * 4 / 5})
    {
        const auto& point = analog[index];
        // Inverse pre-warp, so the sine runs at the digital frequency whose response should equal
        // this analog point.
        const double digital = rate / pi * std::atan(pi * point.frequency / rate);
        const double w = 2.0 * pi * digital / rate;
        // Each tone starts from rest, so the previous tone's state cannot leak into the fit.
        eq.reset();
        // Settle, then fit a sin(wn) + b cos(wn) by least squares (exact for a settled tone).
        const int settle = 4 * static_cast<int>(rate);
        for (int n = 0; n < settle; ++n)
            eq.processSample(std::sin(w * n));
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int n = settle; n < settle + 48000; ++n)
        {
            const double sn = std::sin(w * n), cn = std::cos(w * n);
            const double y = eq.processSample(sn);
            // These are the sums of the 2×2 normal equations [ss sc; sc cc]·[a b] = [ys yc] for
            // the least-squares fit.
            ss += sn * sn, sc += sn * cn, cc += cn * cn, ys += y * sn, yc += y * cn;
        }
        const double det = ss * cc - sc * sc;
        // Cramer's rule solves the 2×2 system, with det as the shared denominator.
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        // processSample applies the insertion-gain make-up, while ngspice reports the bare
        // network. Multiplying by getInsertionGain puts both on the same scale.
        const double amplitude = std::hypot(a, b) * eq.getInsertionGain();
        const double expected = std::abs(point.response);
        EXPECT_NEAR(20.0 * std::log10(amplitude), 20.0 * std::log10(expected), 0.001) << digital << " Hz";
    }
}
} // namespace
