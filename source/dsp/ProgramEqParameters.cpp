// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ProgramEqParameters.h"
#include "dsp/Realtime.h"

#include <cmath>
#include <cstdint>

namespace hesko::dsp
{
namespace
{
// Returns true only for positions 0 to count - 1: with count 7, HighBoostFrequency::khz16 (6)
// passes and a raw value of 7 fails.
template <typename Enum> bool positionBelow(Enum value, std::uint32_t count) noexcept
{
    // Compared as unsigned, so -1 wraps far above every table size.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) < count;
}

bool validAmount(float amount) noexcept
{
    // isfinite rejects NaN and infinities first; the !(amount < 0) form still admits -0.0f, so 0,
    // -0 and 10 all pass.
    return std::isfinite(amount) && !(amount < 0.0f) && amount <= 10.0f;
}
} // namespace

bool isValidParameters(const ProgramEqParameters& p) noexcept
{
    // The counts 4, 7 and 3 are the enumerator counts of LowFrequency, HighBoostFrequency and
    // HighAttenFrequency, so adding a switch position means raising the matching count here.
    return positionBelow(p.lowFrequency, 4) && positionBelow(p.highBoostFrequency, 7) &&
           positionBelow(p.highAttenFrequency, 3) && validAmount(p.lowBoost) && validAmount(p.lowAtten) &&
           validAmount(p.highBoost) && validAmount(p.highBandwidth) && validAmount(p.highAtten);
}

bool sameParameters(const ProgramEqParameters& a, const ProgramEqParameters& b) noexcept HESKO_NONBLOCKING
{
    // Compares all eight fields, the same eight the header's size assertion counts, so a new field
    // must be added here too.
    return a.lowFrequency == b.lowFrequency && a.lowBoost == b.lowBoost && a.lowAtten == b.lowAtten &&
           a.highBoostFrequency == b.highBoostFrequency && a.highBoost == b.highBoost &&
           a.highBandwidth == b.highBandwidth && a.highAttenFrequency == b.highAttenFrequency &&
           a.highAtten == b.highAtten;
}

} // namespace hesko::dsp
