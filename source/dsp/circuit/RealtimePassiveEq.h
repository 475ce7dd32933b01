// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include "RealtimeLinearCircuit.h"
#include "dsp/ProgramEqParameters.h"

#include <utility>

namespace hesko::dsp::circuit
{

// The passive equalizer as one ready-to-run value: a parameter record and a rate become the compiled
// network, and every output sample is divided by the network's nominal insertion gain so that a flat
// setting comes out at very nearly unity.
//
// Building (prepare, setParameters, rebuildCircuit) throws the circuit's standard exceptions and
// restarts from rest; the automated EQ builds off the audio thread and cross-fades. Processing,
// reset and copyStateFrom never throw or allocate.
class RealtimePassiveEq
{
public:
    // The network's nominal gain (about -23.8 dB); a flat network is a hair below it.
    static constexpr double nominalInsertionGain = 0.0645652819565863;

    void prepare(double newSampleRate, const ProgramEqParameters& newParameters);
    void setParameters(const ProgramEqParameters& newParameters);
    void rebuildCircuit();

    void reset() noexcept HESKO_NONBLOCKING { circuit.reset(); }
    bool copyStateFrom(const RealtimePassiveEq& other) noexcept HESKO_NONBLOCKING
    {
        return circuit.copyStateFrom(other.circuit);
    }
    // A checkpoint of the signal state, and its return into a circuit of the same layout.
    const RealtimeLinearCircuit::LaneStates& getLaneStates() const noexcept HESKO_NONBLOCKING
    {
        return circuit.getLaneStates();
    }
    void setLaneStates(const RealtimeLinearCircuit::LaneStates& states) noexcept HESKO_NONBLOCKING
    {
        circuit.setLaneStates(states);
    }
    // Whether a copied state keeps its meaning: the same layout and the same capacitor and inductor values.
    bool canContinueStateOf(const RealtimePassiveEq& other) const noexcept HESKO_NONBLOCKING
    {
        return circuit.hasCompatibleStateLayout(other.circuit) &&
               circuit.hasSameReactiveValues(other.circuit);
    }

    float processSample(float input) noexcept HESKO_NONBLOCKING
    {
        return static_cast<float>(circuit.processSample(static_cast<double>(input)) / insertionGain);
    }
    double processSample(double input) noexcept HESKO_NONBLOCKING
    {
        return circuit.processSample(input) / insertionGain;
    }
    std::pair<double, double> processStereoSample(float left, float right) noexcept HESKO_NONBLOCKING
    {
        return processStereoSample(static_cast<double>(left), static_cast<double>(right));
    }
    std::pair<double, double> processStereoSample(double left, double right) noexcept HESKO_NONBLOCKING
    {
        const auto [l, r] = circuit.processStereoSample(left, right);
        return {l / insertionGain, r / insertionGain};
    }

    double getSampleRate() const noexcept { return sampleRate; }
    const ProgramEqParameters& getParameters() const noexcept { return parameters; }
    bool isPrepared() const noexcept { return prepared; }
    double getInsertionGain() const noexcept { return insertionGain; }
    // How much louder than the flat setting this circuit plays pink noise, K-weighted, in dB; set by
    // whoever compiled it (0 until then). Travels with the circuit to the audio thread.
    double getLoudnessChangeDb() const noexcept HESKO_NONBLOCKING { return loudnessChangeDb; }
    void setLoudnessChangeDb(double decibels) noexcept { loudnessChangeDb = decibels; }
    const RealtimeLinearCircuit& getCircuit() const noexcept { return circuit; }

private:
    double sampleRate = 48000.0;
    ProgramEqParameters parameters{};
    bool prepared = false;
    double insertionGain = 1.0;
    double loudnessChangeDb = 0.0;
    RealtimeLinearCircuit circuit;
};

} // namespace hesko::dsp::circuit
