// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/SettingStore.h"

#include <algorithm>
#include <cmath>

namespace hesko::state
{
SettingStore::SettingStore(juce::AudioProcessorValueTreeState& tree) : parameters(tree)
{
    // Index i of `each` matches `parameter_ids::all`, `parameters::table` and `modulations`, which
    // every method below relies on.
    for (std::size_t i = 0; i < each.size(); ++i)
        each[i] = parameters.getParameter(parameter_ids::all[i]);
}

PlainParameterValues SettingStore::read() const noexcept
{
    PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = each[i]->convertFrom0to1(each[i]->getValue());
    return plain;
}

PlainParameterValues SettingStore::readHeard() const noexcept
{
    auto plain = read();
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (const float amount = modulations[i].load(std::memory_order_relaxed); amount != 0.0f)
            plain[i] =
                std::clamp(plain[i] + amount, parameters::table[i].minimum, parameters::table[i].maximum);
    return plain;
}

void SettingStore::takeWhole(DspSettings& playing) const noexcept
{
    // The parameters as one whole: none is being written by a recall, and none was while reading.
    const auto before = generation.load(std::memory_order_acquire);
    if (writers.load(std::memory_order_acquire) != 0)
        return;
    const auto plain = readHeard();
    // This fence keeps the parameter loads before the second load of `generation`.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (generation.load(std::memory_order_relaxed) == before)
        playing = mapParameters(plain);
}

void SettingStore::setModulation(std::size_t index, float amount) noexcept
{
    // An index beyond the table, a parameter that is not modulatable, or a non-finite amount
    // leaves the stored modulation as it was.
    if (index < modulations.size() && parameters::isModulatable(parameters::table[index]) &&
        std::isfinite(amount))
        modulations[index].store(amount, std::memory_order_relaxed);
}

float SettingStore::modulation(std::size_t index) const noexcept
{
    return index < modulations.size() ? modulations[index].load(std::memory_order_relaxed) : 0.0f;
}

bool SettingStore::isModulated() const noexcept
{
    return std::any_of(modulations.begin(), modulations.end(),
                       [](const auto& amount) { return amount.load(std::memory_order_relaxed) != 0.0f; });
}

float SettingStore::modulatedPlain(std::size_t index) const noexcept
{
    // Out of range, this gives 0 rather than indexing past the arrays.
    if (index >= modulations.size())
        return 0.0f;
    const auto& row = parameters::table[index];
    return std::clamp(each[index]->convertFrom0to1(each[index]->getValue()) + modulation(index), row.minimum,
                      row.maximum);
}

SettingStore::WholeWrite::WholeWrite(SettingStore& store) noexcept : owner(store)
{
    // `writers` rises before `generation` changes, and on destruction falls after it changes. A
    // reader therefore sees either a writer or a new generation; with overlapping writers,
    // `writers` stays above zero until the last one ends.
    owner.writers.fetch_add(1, std::memory_order_acq_rel);
    owner.generation.fetch_add(1, std::memory_order_acq_rel);
    owner.writing.fetch_add(1, std::memory_order_relaxed);
}

SettingStore::WholeWrite::~WholeWrite()
{
    owner.writing.fetch_sub(1, std::memory_order_relaxed);
    owner.generation.fetch_add(1, std::memory_order_release);
    owner.writers.fetch_sub(1, std::memory_order_release);
}

void SettingStore::write(const PlainParameterValues& values)
{
    const WholeWrite whole(*this);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = each[i];
        const float normalised = parameter->convertTo0to1(values[i]);
        // A value already in place gets no gesture, so the host hears only real changes.
        if (normalised == parameter->getValue())
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }
}

void SettingStore::announceEach()
{
    const auto values = read();
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = each[i];
        // Unlike `write`, this notifies every parameter even when its value looks unchanged.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(values[i]));
    }
}
} // namespace hesko::state
