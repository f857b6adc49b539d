#pragma once
// The frequency-response plot of the analyser and the measurement screens: a dark box holding the
// plot area with faint level lines, the gain markers down the left (the Curve relabels them) and
// the frequencies along the bottom on the logarithmic axis, and the Curve component drawing into
// it. The level lines sit where the markers' levels are drawn, so a curve at a marker's level lies
// on its line.
//
// Node paths below `parent`: "<name>" (the box), "<name>/Plot", "<name>/Plot/Marker 0" (the top
// level) ... "Marker 5", "<name>/Plot/Frequency 100", "<name>/Points" (the curve's points; what is
// added to the box later is drawn above them).
#include "Platform/UI/Image.h"
#include "Platform/UI/Panel.h"

#include <string>
#include <vector>

namespace Lanternfig::UI::Helpers {

class Curve;

struct ResponseGraph {
    // Gain markers (and level lines), top to bottom.
    static constexpr int markers = 6;

    Platform::UI::Panel* box = nullptr;
    Platform::UI::Image* plot = nullptr;
    Curve* curve = nullptr;

    // A graph of `height` canvas units from startFrequency to endFrequency (the curve's range) with
    // `curves` curves of `points` points each.
    static ResponseGraph Build(Platform::UI::Node& parent, std::string name, float height, int curves, int points = 512,
                               float startFrequency = 10, float endFrequency = 20000);
    // A centred row naming the curves in their colours: texts[i] for curve i.
    static Platform::UI::Panel& Legend(Platform::UI::Node& parent, std::string name,
                                       const std::vector<std::string>& texts);
};

} // namespace Lanternfig::UI::Helpers
