// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "RealtimePassiveEq.h"

#include "PassiveNetworkSpec.h"
#include "PassiveTopology.h"

#include <stdexcept>

namespace hesko::dsp::circuit
{
namespace
{
// Shared guard for prepare and setParameters: it runs before any member is assigned, so a rejected
// record leaves the stored parameters and the compiled circuit as they were.
void requireValid(const ProgramEqParameters& parameters)
{
    if (!isValidParameters(parameters))
        throw std::invalid_argument("Passive EQ parameters are invalid");
}
} // namespace

void RealtimePassiveEq::prepare(double newSampleRate, const ProgramEqParameters& newParameters)
{
    requireValid(newParameters);
    // Rates below the floor are raised to it, e.g. 4000 Hz becomes 8000 Hz while 44100 Hz is kept.
    sampleRate = newSampleRate >= 8000.0 ? newSampleRate : 8000.0; // a NaN rate lands on the floor too
    parameters = newParameters;
    // From here on setParameters rebuilds the circuit itself; before this it only stores the
    // record.
    prepared = true;
    rebuildCircuit();
}

void RealtimePassiveEq::setParameters(const ProgramEqParameters& newParameters)
{
    requireValid(newParameters);
    // An equal record skips the rebuild, which would otherwise clear the circuit and restart it
    // from rest.
    if (sameParameters(newParameters, parameters))
        return;
    parameters = newParameters;
    if (prepared)
        rebuildCircuit();
}

void RealtimePassiveEq::rebuildCircuit()
{
    constexpr int inputNode = 1;
    constexpr int outputNode = 2;
    // Clearing drops the old network and its signal state, so every rebuild starts from rest at
    // the current sample rate.
    circuit.clear();
    circuit.prepare(sampleRate);
    circuit.addNode();
    circuit.addNode();
    const auto spec = passive_model::buildNetworkSpec(parameters, sampleRate);
    passive_topology::addNetwork(circuit, inputNode, outputNode, spec);
    // Each rebuild divides by the fixed nominal gain, not by a gain measured from this network.
    insertionGain = nominalInsertionGain;
    // Compiled last, once every node and element has been added.
    circuit.compile(inputNode, outputNode);
}

} // namespace hesko::dsp::circuit
