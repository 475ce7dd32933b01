// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/TypefaceFallback.h"

#include "JuceCompat.h"

#include <limits>
#include <map>

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>

#include <memory>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
template <typename T, void (*release)(T*)> struct Releasing
{
    void operator()(T* p) const noexcept
    {
        if (p != nullptr)
            release(p);
    }
};
using CharSet = std::unique_ptr<FcCharSet, Releasing<FcCharSet, FcCharSetDestroy>>;
using Pattern = std::unique_ptr<FcPattern, Releasing<FcPattern, FcPatternDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Releasing<FcFontSet, FcFontSetDestroy>>;

// The file of the installed typeface fontconfig ranks first for `family` among those with every
// character of `text`: none when `family` itself has them all (the panel's own font then draws the
// text), or when none has. Only a file's first face is taken (JUCE loads no other).
juce::String fileDrawing(const juce::String& text, const juce::String& family)
{
    if (FcInit() == FcFalse)
        return {};
    CharSet wanted(FcCharSetCreate());
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (!juce::CharacterFunctions::isWhitespace(*c))
            FcCharSetAddChar(wanted.get(), static_cast<FcChar32>(*c));
    Pattern pattern(FcPatternCreate());
    if (!wanted || !pattern)
        return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FontSet sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return {};
    for (int i = 0; i < sorted->nfont; ++i)
    {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            FcCharSetIsSubset(wanted.get(), has) == FcFalse)
            continue;
        FcChar8* name = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch &&
            family.equalsIgnoreCase(juce::String::fromUTF8(reinterpret_cast<const char*>(name))))
            return {}; // the panel's own typeface has them all
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        if (index == 0 && FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            return juce::String::fromUTF8(reinterpret_cast<const char*>(file));
    }
    return {};
}

// A typeface from its file, loaded once for the process.
juce::Typeface::Ptr typefaceIn(const juce::String& path)
{
    static std::map<juce::String, juce::Typeface::Ptr> loaded;
    if (const auto known = loaded.find(path); known != loaded.end())
        return known->second;
    juce::MemoryBlock data;
    juce::Typeface::Ptr typeface;
    if (juce::File(path).loadFileAsData(data) && data.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    return loaded[path] = typeface;
}
#endif
} // namespace

juce::Font fontFor(const juce::String& text, const juce::Font& preferred)
{
    // Plain ASCII every panel font has; JUCE 8 finds a typeface for the rest itself.
    if constexpr (hesko::juce_compat::fallsBackForMissingCharacters)
        return preferred;
    if (text.isEmpty() ||
        juce::CharPointer_ASCII::isValidString(text.toRawUTF8(), std::numeric_limits<int>::max()))
        return preferred;
#if JUCE_LINUX || JUCE_BSD
    // The family JUCE draws the preferred font in (its default sans is a name of its own), and the
    // characters no ASCII font lacks left out: a name typed on, or a label's count changing, asks
    // fontconfig again only for a character not seen in it yet.
    const auto* resolved = preferred.getTypefacePtr().get();
    const auto family = resolved != nullptr ? resolved->getName() : preferred.getTypefaceName();
    juce::String key = family + "\n";
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c > 127 && !key.containsChar(*c))
            key += juce::String::charToString(*c);
    // Labels ask at every repaint: each key's typeface (or none: the preferred font) is looked for once.
    static std::map<juce::String, juce::Typeface::Ptr> typefaceOf;
    if (typefaceOf.size() > 256)
        typefaceOf.clear();
    auto found = typefaceOf.find(key);
    if (found == typefaceOf.end())
    {
        const auto file = fileDrawing(key.fromFirstOccurrenceOf("\n", false, false) + "A", family);
        found = typefaceOf.emplace(key, file.isEmpty() ? nullptr : typefaceIn(file)).first;
    }
    if (found->second == nullptr)
        return preferred;
    // At the panel font's height; in the typeface's own weight (a style asked of it would have JUCE look
    // the typeface up again by name, among the ones it lists).
    return hesko::juce_compat::fontOf(found->second, preferred.getHeight());
#else
    return preferred;
#endif
}
