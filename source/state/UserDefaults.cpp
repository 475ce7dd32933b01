// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/UserDefaults.h"

#include "state/StateValidation.h"
#include "state/XmlLimits.h"

#include <algorithm>

namespace hesko::presets
{
namespace
{
// The settings file's root tag; readZoom returns 100 for a file whose root has any other name.
constexpr const char* rootTag = "AmberslopeSettings";
constexpr const char* zoomKey = "zoom";

// Only the menu's fixed levels count here, not every whole percentage from 75 to 400 that a state
// may hold, so a stored 110 reads back as 100 and writeZoom refuses it.
bool isZoomLevel(int percent)
{
    return std::find(std::begin(state::zoomLevels), std::end(state::zoomLevels), percent) !=
           std::end(state::zoomLevels);
}
} // namespace

UserDefaults::UserDefaults(juce::File dataFolder) : file(dataFolder.getChildFile("settings.xml")) {}

int UserDefaults::readZoom() const
{
    // Tiny and ours alone: anything larger or not ours is ignored, never trusted.
    if (!file.existsAsFile() || file.getSize() > 4096)
        return 100;
    const auto text = file.loadFileAsString();
    // The flat scan runs before juce::parseXML, so a deeply nested file cannot drive the recursive
    // reader too deep; the 4096-byte cap above keeps the scan short.
    if (!state::keepsWithinXmlLimits(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8())))
        return 100;
    const auto xml = juce::parseXML(text);
    if (xml == nullptr || !xml->hasTagName(rootTag))
        return 100;
    const auto zoom = xml->getStringAttribute(zoomKey).trim();
    // Digits only and at most three, so getIntValue sees no sign, fraction or trailing text: " 125
    // " passes after the trim, "125%" or "-75" gives 100.
    if (!zoom.containsOnly("0123456789") || zoom.isEmpty() || zoom.length() > 3)
        return 100;
    const int percent = zoom.getIntValue();
    return isZoomLevel(percent) ? percent : 100;
}

juce::Result UserDefaults::writeZoom(int percent) const
{
    if (!isZoomLevel(percent))
        return juce::Result::fail("No such zoom level: " + juce::String(percent) + " %");
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;
    // The file is rewritten whole with just the zoom attribute, so any other attribute it held is
    // dropped.
    juce::XmlElement xml(rootTag);
    xml.setAttribute(zoomKey, percent);
    if (!xml.writeTo(file))
        return juce::Result::fail("Could not write " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace hesko::presets
