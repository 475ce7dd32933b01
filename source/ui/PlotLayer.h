// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/PlotAxes.h"

// Something the response view draws behind its curves (the analyser's spectra), in the view's
// frequency axis; it keeps its own level scale within the plot's area. Message thread only.
class PlotLayer
{
public:
    virtual ~PlotLayer() = default;
    virtual void paintLayer(juce::Graphics& g, const PlotAxes& axes) = 0;
    // The flat colour the view gives the plot under the layer, which the layer may blend its own
    // translucent colours with beforehand and paint opaque (cheaper, and the same to see).
    virtual void setGround(juce::Colour) {}

    // Its own scale and legend, drawn by the view around the plot (outside `axes.area`), at the view's
    // label height `labelHeight`; the room the scale needs right of the plot (0: none).
    virtual float scaleWidth(float /*labelHeight*/) const { return 0.0f; }
    virtual void paintScale(juce::Graphics& /*g*/, const PlotAxes& /*axes*/, float /*labelHeight*/) const {}
};
