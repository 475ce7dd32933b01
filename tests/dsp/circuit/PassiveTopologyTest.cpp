// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/circuit/PassiveTopology.h"
#include "PassiveEqFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using namespace hesko::dsp;
using namespace hesko::dsp::circuit;
using passive_model::PassiveNetworkSpec;

// Checks how passive_topology::addNetwork wires fifteen elements between a given input and output
// node, and what the circuit compiles from them. The expected table pairs each element with its
// spec field, so any reordering or rewiring fails on the element concerned. The compile test fixes
// which nodes become unknowns and which elements hold state. The node-limit test shows addNetwork
// adding its eight internal nodes before any element and throwing std::length_error when the
// circuit has no room. The last test runs the template on a minimal recording type.
TEST(PassiveTopology, WiresTheFifteenElementsInOrder)
{
    const auto p = hesko::test::record(LowFrequency::hz30, 3, 4, HighBoostFrequency::khz5, 6, 7,
                                       HighAttenFrequency::khz5, 8);
    const auto eq = hesko::test::preparedEq(48000.0, p);
    const auto spec = passive_model::buildNetworkSpec(p, 48000.0);
    const auto& c = eq.getCircuit();

    // Input 1, output 2, then boostWiper 3, resonatorMid 4, resonatorEnd 5, junction 6,
    // lowAttenOut 7, returnNode 8, attenWiper 9, attenTap 10.
    using T = ElementType;
    const struct
    {
        T type;
        int a;
        int b;
        double PassiveNetworkSpec::*value;
    } expected[] = {
        {T::resistor, 1, 3, &PassiveNetworkSpec::highBoostUpperResistance},
        {T::resistor, 3, 6, &PassiveNetworkSpec::highBoostLowerResistance},
        {T::capacitor, 3, 4, &PassiveNetworkSpec::highBoostCapacitance},
        {T::inductor, 4, 5, &PassiveNetworkSpec::highBoostInductance},
        {T::resistor, 5, 6, &PassiveNetworkSpec::bandwidthResistance},
        {T::resistor, 6, 7, &PassiveNetworkSpec::lowAttenResistance},
        {T::capacitor, 6, 7, &PassiveNetworkSpec::lowAttenCapacitance},
        {T::resistor, 7, 2, &PassiveNetworkSpec::outputSeriesResistance},
        {T::resistor, 2, 8, &PassiveNetworkSpec::outputShuntResistance},
        {T::resistor, 8, 0, &PassiveNetworkSpec::lowBoostResistance},
        {T::capacitor, 8, 0, &PassiveNetworkSpec::lowBoostCapacitance},
        {T::resistor, 6, 9, &PassiveNetworkSpec::highAttenUpperResistance},
        {T::resistor, 9, 8, &PassiveNetworkSpec::highAttenLowerResistance},
        {T::capacitor, 9, 10, &PassiveNetworkSpec::highAttenCapacitance},
        {T::resistor, 10, 8, &PassiveNetworkSpec::highAttenSeriesResistance},
    };
    // ASSERT rather than EXPECT, because the loop below indexes all fifteen elements.
    ASSERT_EQ(c.getElementCount(), 15u);
    for (std::size_t i = 0; i < 15; ++i)
    {
        SCOPED_TRACE("element " + std::to_string(i + 1));
        const auto& e = c.getElement(i);
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.nodeA, expected[i].a);
        EXPECT_EQ(e.nodeB, expected[i].b);
        // Exact equality: each element takes its spec field unchanged, with no arithmetic in
        // between.
        EXPECT_EQ(e.value, spec.*expected[i].value);
    }
}

TEST(PassiveTopology, CompilesToNineUnknownsAndFiveStatesInElementOrder)
{
    const auto eq = hesko::test::preparedEq(48000.0);
    const auto& c = eq.getCircuit();
    // Eleven nodes: ground 0, input 1, output 2 and the eight internal nodes 3–10.
    EXPECT_EQ(c.getNodeCount(), 11);
    EXPECT_EQ(c.getUnknownCount(), 9u);
    for (int node = 2; node <= 10; ++node)
        EXPECT_EQ(c.getUnknownIndexOfNode(node), node - 2);
    ASSERT_EQ(c.getReactiveCount(), 5u);
    // Resonator C, resonator L, low-attenuation C, low-boost C, high-attenuation C.
    const std::size_t states[] = {2, 3, 6, 10, 13};
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(c.getReactiveElement(k), states[k]);
}

TEST(PassiveTopology, RespectsTheCircuitsNodeLimit)
{
    const auto spec = passive_model::buildNetworkSpec(ProgramEqParameters{}, 48000.0);

    RealtimeLinearCircuit fits;
    // Starting from 12 nodes, the eight new ones reach exactly 20, which still fits.
    while (fits.getNodeCount() < 12)
        fits.addNode();
    passive_topology::addNetwork(fits, 1, 2, spec);
    EXPECT_EQ(fits.getNodeCount(), 20);
    EXPECT_EQ(fits.getElementCount(), 15u);

    RealtimeLinearCircuit full;
    while (full.getNodeCount() < 13)
        full.addNode();
    // From 13 nodes, the eighth new node would be the 21st, so the call throws part-way through.
    EXPECT_THROW(passive_topology::addNetwork(full, 1, 2, spec), std::length_error);
    EXPECT_EQ(full.getNodeCount(), 20) << "the seven nodes that fit stay";
    EXPECT_EQ(full.getElementCount(), 0u) << "no element before the nodes are all there";
}

// The template needs nothing of a circuit but addNode and addElement.
struct RecordingCircuit
{
    int nodes = 1;
    std::vector<std::tuple<ElementType, int, int, double>> elements;
    // Hands out the current count and then increments it, so new nodes are numbered on from
    // whatever nodes holds.
    int addNode() { return nodes++; }
    void addElement(ElementType type, int a, int b, double value)
    {
        elements.emplace_back(type, a, b, value);
    }
};

TEST(PassiveTopology, WorksOnAnyCircuitWithAddNodeAndAddElement)
{
    RecordingCircuit recorder;
    // Starting at 5 makes the new nodes 5–12, so the count ends at 13 after eight additions.
    recorder.nodes = 5;
    passive_topology::addNetwork(recorder, 2, 4,
                                 passive_model::buildNetworkSpec(ProgramEqParameters{}, 44100.0));
    EXPECT_EQ(recorder.nodes, 13);
    ASSERT_EQ(recorder.elements.size(), 15u);
    EXPECT_EQ(std::get<1>(recorder.elements.front()), 2); // from the input
    EXPECT_EQ(std::get<2>(recorder.elements.front()), 5); // to the first new node
    EXPECT_EQ(std::get<1>(recorder.elements[8]), 4);      // the output's shunt
}
} // namespace
