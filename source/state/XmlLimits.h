// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cstddef>
#include <string_view>

namespace hesko::state
{
// How far a state, preset or settings document may nest and how many elements it may hold. Ours nest
// three deep and hold a few dozen elements; the XML reader recurses once per level, so a document
// nested thousands deep would overflow a host's restoring thread (1 MB of stack or less) before any
// check of ours could look at it.
struct XmlLimits
{
    std::size_t deepest = 32;
    std::size_t mostElements = 4096;
};

// Whether `text` keeps within `limits`, by a flat scan that never recurses, before any parser sees
// it. A document type declaration (where entities are defined) is never part of ours and fails too,
// as does a tag, comment or section that never ends.
bool keepsWithinXmlLimits(std::string_view text, XmlLimits limits = {}) noexcept;
} // namespace hesko::state
