// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "RealtimeLinearCircuit.h"
#include "dsp/Realtime.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace hesko::dsp::circuit
{
namespace
{
// Absolute, in siemens: a pivot this small means a group of nodes floats (or nearly does).
constexpr double singularPivotThreshold = 1e-18;
// prepare floors any lower rate at this value, the same 8000 Hz lower bound that buildNetworkSpec
// states for its input.
constexpr double minimumSampleRate = 8000.0;
} // namespace

void RealtimeLinearCircuit::clear() noexcept
{
    // Node 0 is ground and always exists, so the next addNode returns 1.
    nodeCount = 1;
    elementCount = 0;
    compiled = false;
}

void RealtimeLinearCircuit::prepare(double newSampleRate) noexcept
{
    // Written so that a NaN rate also lands on the floor.
    sampleRate = newSampleRate >= minimumSampleRate ? newSampleRate : minimumSampleRate;
    // Capacitor and inductor conductances depend on the rate, so after prepare the circuit must be
    // compiled again before it processes anything.
    compiled = false;
    reset();
}

int RealtimeLinearCircuit::addNode()
{
    if (nodeCount >= maxNodes)
        throw std::length_error("Realtime circuit has too many nodes");
    compiled = false;
    // Returns the new node's number, then counts it.
    return nodeCount++;
}

void RealtimeLinearCircuit::addElement(ElementType type, int nodeA, int nodeB, double value)
{
    // Written negated so that NaN also fails; zero, negative and infinite values throw as well.
    if (!(std::isfinite(value) && value > 0.0))
        throw std::invalid_argument("Circuit element value must be finite and positive");
    // Both nodes must already exist; ground (0) is allowed.
    if (nodeA < 0 || nodeA >= nodeCount || nodeB < 0 || nodeB >= nodeCount)
        throw std::out_of_range("Circuit element references an invalid node");
    if (elementCount >= maxElements)
        throw std::length_error("Realtime circuit has too many elements");

    elements[elementCount++] = Element{type, nodeA, nodeB, value, 0.0, 0.0};
    compiled = false;
}

double RealtimeLinearCircuit::conductanceFor(const Element& element) const noexcept
{
    switch (element.type)
    {
    case ElementType::resistor:
        return 1.0 / element.value;
    case ElementType::capacitor:
        // Trapezoidal companion conductance: a capacitor conducts 2C fs, so 1 uF at 48 kHz gives
        // 0.096 S; an inductor conducts 1/(2L fs).
        return 2.0 * element.value * sampleRate;
    case ElementType::inductor:
        return 1.0 / (2.0 * element.value * sampleRate);
    }
    return 0.0;
}

void RealtimeLinearCircuit::compile(int newInputNode, int newOutputNode)
{
    // Ground can be neither the input nor the output.
    const auto inside = [this](int node) { return node >= 1 && node < nodeCount; };
    if (!inside(newInputNode) || !inside(newOutputNode))
        throw std::out_of_range("Realtime circuit input or output node is invalid");

    inputNode = newInputNode;
    outputNode = newOutputNode;
    // Only the input node has a known voltage, the one set by the ideal source; ground is
    // implicitly at 0 V.
    std::array<bool, maxNodes> known{};
    known[at(inputNode)] = true;
    compileForKnownNodes(known);
    compileStateSpace();
}

void RealtimeLinearCircuit::compileForKnownNodes(const std::array<bool, maxNodes>& known)
{
    // A compile that fails part-way must never be processed.
    compiled = false;

    unknownCount = 0;
    unknownIndexOfNode.fill(-1);
    for (auto& row : factors)
        row.fill(0.0);

    // A node that no element touches is left out of the unknowns, because it would give an
    // all-zero row and a singular matrix.
    std::array<bool, maxNodes> touched{};
    for (std::size_t e = 0; e < elementCount; ++e)
    {
        auto& element = elements[e];
        element.conductance = conductanceFor(element);
        if (element.nodeA != 0)
            touched[at(element.nodeA)] = true;
        if (element.nodeB != 0)
            touched[at(element.nodeB)] = true;
    }

    // Unknowns are numbered in ascending node order, skipping known nodes. Ground and known nodes
    // keep index -1, which the stamps and the right-hand side test for.
    for (int k = 1; k < nodeCount; ++k)
    {
        if (touched[at(k)] && !known[at(k)])
        {
            unknownIndexOfNode[at(k)] = static_cast<int>(unknownCount);
            unknownNodes[unknownCount] = k;
            ++unknownCount;
        }
    }

    // Nodal stamps. An element from an unknown to a known node (or ground) adds only to the diagonal;
    // its coupling to the known voltage enters the right-hand side at solve time.
    for (std::size_t e = 0; e < elementCount; ++e)
    {
        const auto& element = elements[e];
        const double g = element.conductance;
        // A conductance g between unknowns i and j adds g to both diagonal entries and -g to both
        // off-diagonal entries.
        const int i = unknownIndexOfNode[at(element.nodeA)];
        const int j = unknownIndexOfNode[at(element.nodeB)];
        if (i >= 0)
        {
            factors[at(i)][at(i)] += g;
            if (j >= 0)
            {
                factors[at(i)][at(j)] -= g;
                factors[at(j)][at(j)] += g;
                factors[at(j)][at(i)] -= g;
            }
        }
        else if (j >= 0)
        {
            factors[at(j)][at(j)] += g;
        }
    }

    factorise();
    // Set only after factorise returns; a singular matrix throws first and leaves the circuit
    // uncompiled.
    compiled = true;
}

void RealtimeLinearCircuit::factorise()
{
    const std::size_t n = unknownCount;
    // In-place LU with row pivoting: the multipliers of the unit lower factor go below the
    // diagonal, and the upper factor sits on and above it.
    for (std::size_t m = 0; m < n; ++m)
    {
        // Partial pivoting; ties keep the earliest row.
        std::size_t pivot = m;
        double largest = std::abs(factors[m][m]);
        for (std::size_t r = m + 1; r < n; ++r)
        {
            const double magnitude = std::abs(factors[r][m]);
            if (magnitude > largest)
            {
                largest = magnitude;
                pivot = r;
            }
        }
        // Negated so that a NaN pivot also throws. The threshold is absolute, not relative to the
        // matrix's scale.
        if (!(largest >= singularPivotThreshold))
            throw std::runtime_error("Realtime circuit matrix is singular");

        // The whole row is swapped, including multipliers already stored left of column m. The
        // swap is recorded so that the solve can replay it in the same order.
        pivotRows[m] = static_cast<int>(pivot);
        if (pivot != m)
            for (std::size_t c = 0; c < n; ++c)
                std::swap(factors[m][c], factors[pivot][c]);

        for (std::size_t r = m + 1; r < n; ++r)
        {
            factors[r][m] /= factors[m][m];
            const double multiplier = factors[r][m];
            for (std::size_t c = m + 1; c < n; ++c)
                factors[r][c] -= multiplier * factors[m][c];
        }
    }
}

void RealtimeLinearCircuit::compileStateSpace()
{
    reactiveCount = 0;
    for (auto& row : stateMatrix)
        row.fill(0.0);
    for (auto& column : stateColumns)
        column.fill(0.0);
    inputVector.fill(0.0);
    outputVector.fill(0.0);

    for (std::size_t e = 0; e < elementCount; ++e)
    {
        if (elements[e].type == ElementType::resistor)
            continue;
        // Throws on the seventeenth capacitor or inductor and clears the compiled flag that
        // compileForKnownNodes had set.
        if (reactiveCount == maxStates)
        {
            compiled = false;
            throw std::length_error("Realtime circuit has too many reactive states");
        }
        // State k is the k-th reactive element in netlist order, so the order of the addElement
        // calls fixes the state layout.
        reactiveElements[reactiveCount++] = e;
    }

    // The companion circuit is linear in the input and the history currents, so unit excitations
    // measure the state-space terms exactly: first the input alone, then each state alone.
    reset();
    // Needs compiled to be true already, or processFactorizedSample returns 0. One step from rest
    // with unit input gives D as the output and B as the history currents after the step.
    directGain = processFactorizedSample(1.0);
    for (std::size_t k = 0; k < reactiveCount; ++k)
        inputVector[k] = elements[reactiveElements[k]].historyCurrent;

    for (std::size_t s = 0; s < reactiveCount; ++s)
    {
        // With zero input and only state s set to 1, the output gives C[s] and the new histories
        // give column s of A, stored both by rows and by columns.
        reset();
        elements[reactiveElements[s]].historyCurrent = 1.0;
        outputVector[s] = processFactorizedSample(0.0);
        for (std::size_t k = 0; k < reactiveCount; ++k)
            stateMatrix[k][s] = stateColumns[s][k] = elements[reactiveElements[k]].historyCurrent;
    }

    // Leaves the histories and the lane states at rest, so the audio path starts silent.
    reset();
}

double RealtimeLinearCircuit::processFactorizedSample(double input) noexcept
{
    if (!isReady())
        return 0.0;

    // Zeroing keeps ground at 0 V. The input voltage must be in place before the right-hand side
    // reads the known voltages.
    nodeVoltages.fill(0.0);
    nodeVoltages[at(inputNode)] = input;
    assembleRightHandSide();
    solveFactorizedSystem();
    // History is updated from the new voltages, so the next call sees this step's state.
    updateReactiveHistory();
    return nodeVoltages[at(outputNode)];
}

void RealtimeLinearCircuit::assembleRightHandSide() noexcept
{
    for (std::size_t k = 0; k < unknownCount; ++k)
        rightHandSide[k] = 0.0;

    for (std::size_t e = 0; e < elementCount; ++e)
    {
        const auto& element = elements[e];
        const double g = element.conductance;
        const double history = element.historyCurrent;
        const int i = unknownIndexOfNode[at(element.nodeA)];
        const int j = unknownIndexOfNode[at(element.nodeB)];
        if (i >= 0)
        {
            // Kirchhoff's current law with current g(VA - VB) + J leaving nodeA: a known nodeB
            // voltage moves to the right as +g VB and the history as -J, and at nodeB the signs
            // flip. Ground terms are skipped because they are zero.
            if (element.nodeB != 0 && j < 0)
                rightHandSide[at(i)] += g * nodeVoltages[at(element.nodeB)];
            rightHandSide[at(i)] -= history;
        }
        if (j >= 0)
        {
            if (element.nodeA != 0 && i < 0)
                rightHandSide[at(j)] += g * nodeVoltages[at(element.nodeA)];
            rightHandSide[at(j)] += history;
        }
    }
}

void RealtimeLinearCircuit::solveFactorizedSystem() noexcept
{
    const std::size_t n = unknownCount;
    for (std::size_t k = 0; k < n; ++k)
        solution[k] = rightHandSide[k];
    // Replays the pivot swaps in factorisation order, because the swaps do not commute.
    for (std::size_t k = 0; k < n; ++k)
        if (at(pivotRows[k]) != k)
            std::swap(solution[k], solution[at(pivotRows[k])]);

    // Forward substitution with the unit lower factor needs no division.
    for (std::size_t r = 1; r < n; ++r)
        for (std::size_t c = 0; c < r; ++c)
            solution[r] -= factors[r][c] * solution[c];

    // Back substitution. The r-- > 0 form counts an unsigned index down to 0 without wrapping.
    for (std::size_t r = n; r-- > 0;)
    {
        for (std::size_t c = r + 1; c < n; ++c)
            solution[r] -= factors[r][c] * solution[c];
        solution[r] /= factors[r][r];
    }

    // Only unknown nodes are written; the input keeps the voltage set before the solve.
    for (std::size_t k = 0; k < n; ++k)
        nodeVoltages[at(unknownNodes[k])] = solution[k];
}

void RealtimeLinearCircuit::updateReactiveHistory() noexcept
{
    for (std::size_t e = 0; e < elementCount; ++e)
    {
        auto& element = elements[e];
        if (element.type == ElementType::resistor)
            continue;
        // Example: a capacitor with g = 0.096 S, v = 1 V and J = 0 gets a new J of -0.192 A.
        const double v = nodeVoltages[at(element.nodeA)] - nodeVoltages[at(element.nodeB)];
        const double g = element.conductance;
        const double history = element.historyCurrent;
        // Trapezoidal history: capacitor -(2gv + J), inductor 2gv + J.
        if (element.type == ElementType::capacitor)
            element.historyCurrent = (-g * v) - (history + g * v);
        else
            element.historyCurrent = g * v + (history + g * v);
    }
}

void RealtimeLinearCircuit::reset() noexcept HESKO_NONBLOCKING
{
    // Clears the factorised solver's histories and scratch arrays as well as the state-space
    // states of both lanes.
    for (std::size_t e = 0; e < elementCount; ++e)
        elements[e].historyCurrent = 0.0;
    rightHandSide.fill(0.0);
    solution.fill(0.0);
    nodeVoltages.fill(0.0);
    for (auto& pair : laneStates)
        pair.fill(0.0);
    for (auto& pair : nextLaneStates)
        pair.fill(0.0);
}

bool RealtimeLinearCircuit::hasCompatibleStateLayout(const RealtimeLinearCircuit& other) const noexcept
    HESKO_NONBLOCKING
{
    if (!compiled || !other.compiled)
        return false;
    // The rates must be exactly equal, bit for bit.
    if (std::bit_cast<std::uint64_t>(sampleRate) != std::bit_cast<std::uint64_t>(other.sampleRate))
        return false;
    // The counts and the ports must match, and below, each element's type and nodes; element
    // values may differ.
    if (nodeCount != other.nodeCount || elementCount != other.elementCount ||
        reactiveCount != other.reactiveCount || inputNode != other.inputNode ||
        outputNode != other.outputNode)
        return false;
    for (std::size_t e = 0; e < elementCount; ++e)
    {
        const auto& a = elements[e];
        const auto& b = other.elements[e];
        if (a.type != b.type || a.nodeA != b.nodeA || a.nodeB != b.nodeB)
            return false;
    }
    return true;
}

bool RealtimeLinearCircuit::copyStateFrom(const RealtimeLinearCircuit& other) noexcept HESKO_NONBLOCKING
{
    if (!hasCompatibleStateLayout(other))
    {
        // An incompatible layout starts this circuit from rest instead of reading states of
        // another shape.
        reset();
        return false;
    }
    // Only the state-space lanes are copied; the elements' history currents stay as they are.
    laneStates = other.laneStates;
    nextLaneStates = other.nextLaneStates;
    return true;
}

bool RealtimeLinearCircuit::hasSameReactiveValues(const RealtimeLinearCircuit& other) const noexcept
    HESKO_NONBLOCKING
{
    // Indexes the other circuit with this one's reactive element numbers, which is why a matching
    // layout is assumed. Values are compared bit for bit.
    for (std::size_t k = 0; k < reactiveCount; ++k)
    {
        const auto e = reactiveElements[k];
        if (std::bit_cast<std::uint64_t>(elements[e].value) !=
            std::bit_cast<std::uint64_t>(other.elements[e].value))
            return false;
    }
    return true;
}

} // namespace hesko::dsp::circuit
