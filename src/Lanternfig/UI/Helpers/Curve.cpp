/*
 * Turns an equalizer's response into bar images and keeps them aligned with the plot. Draw and
 * JustUpdate sample the curve, Place moves the images already made, and the sampled values stay in
 * `drawn` so that Update can place them again after a resize without the equalizer. The images
 * exist only after OnEnable has built them, and until then drawing stores values but moves
 * nothing. Recreate throws both images and values away, so a curve must be drawn again after the
 * next enabling.
 */
#include "Lanternfig/UI/Helpers/Curve.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Lanternfig::UI::Helpers {

using Platform::UI::Image;
using Platform::UI::Node;
using Platform::UI::Vec2;

Curve::Curve(Node& node, Image& graphic, std::vector<Platform::UI::TextLabel*> gainMarkers, Node* newCanvas)
    : Behaviour(node), graphic(&graphic), gainMarkers(std::move(gainMarkers)), newCanvas(newCanvas) {
    graphic.pivot = {1, 1};
}

void Curve::Draw(int index, const Vorlen::Roomcal::Equalization::Equalizer& curve) {
    JustUpdate(index, curve);
    // oldPeak starts as NaN, which equals nothing, so the first Draw labels the markers whatever
    // the peak is.
    if (!(peak == oldPeak)) {
        std::size_t n = gainMarkers.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Six markers over 50 dB with peak 0 read 0, -10, -20 and so on to -50. A single
            // marker shows the peak, which also avoids dividing by n - 1 = 0.
            double level = n > 1 ? peak - dynamicRange / static_cast<float>(n - 1) * static_cast<float>(i) : peak;
            if (gainMarkers[i]) {
                std::string text = Vorlen::Utilities::NumberText::Format(level, "0 dB");
                // The minus sign, not the hyphen: the font's hyphen is a stroke of well under a pixel
                // at caption sizes in short windows and vanishes, so negative levels read positive.
                if (!text.empty() && text.front() == '-') {
                    text.replace(0, 1, "\u2212");
                }
                gainMarkers[i]->text = std::move(text);
            }
        }
        oldPeak = peak;
    }
}

void Curve::JustUpdate(int index, const Vorlen::Roomcal::Equalization::Equalizer& curve) {
    if (index < 0 || index >= curves) {
        throw std::out_of_range("index: the plot has " + std::to_string(curves) + " curve(s)");
    }
    std::vector<float> v = curve.Visualize(startFrequency, endFrequency, displayedPoints);
    Place(index, v);
    if (drawn.size() <= static_cast<std::size_t>(index)) {
        drawn.resize(static_cast<std::size_t>(index) + 1);
    }
    // Kept even if Place returned early, so that Update can place the values once images exist.
    drawn[static_cast<std::size_t>(index)] = std::move(v);
}

void Curve::Place(int index, const std::vector<float>& v) {
    const int L = displayedPoints;
    if (L < 1 || static_cast<int>(v.size()) != L ||
        pixels.size() < static_cast<std::size_t>(index + 1) * static_cast<std::size_t>(L)) {
        // Not built yet (never enabled), or built for another size until Recreate: nothing to move.
        return;
    }
    const float W = graphic->size.x;
    const float H = graphic->size.y;
    const float s = GetNode().scale.x;
    drawnSize = graphic->size;
    std::vector<float> y(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // With H = 102, a range of 50 and a value 25 below peak this is 100 / 50 * -25 - 0.5 =
        // -50.5. Values above the peak are held at the top edge.
        float value = (H - 2) / dynamicRange * (v[i] - peak) - 0.5f;
        // Clamp so that a value that is not a number lands at the bottom instead of nowhere.
        y[i] = std::isnan(value) ? -H : std::clamp(value, -H, 0.0f);
    }
    Image** points = pixels.data() + static_cast<std::ptrdiff_t>(index) * L;
    points[0]->localPosition = {s * (1 - W), s * y[0]};
    for (int i = 0; i + 1 < L; ++i) {
        Image* p = points[i + 1];
        std::size_t k = static_cast<std::size_t>(i);
        // Each later bar sits midway between two neighbouring values and is as tall as their
        // difference plus one, so steep parts stay joined and flat parts stay visible: -10 and -14
        // give a bar at -12, 5 high.
        p->localPosition = {s * (1 - W + (W - 2) / static_cast<float>(L) * static_cast<float>(i + 1)), s * (y[k] + y[k + 1]) / 2};
        p->scale = {W / static_cast<float>(L), std::abs(y[k + 1] - y[k]) + 1};
    }
}

void Curve::Recreate() {
    if (placeholder) {
        placeholder->Destroy();
        placeholder = nullptr;
    }
    // These pointers refer to children of the destroyed placeholder and must go with it.
    pixels.clear();
    drawn.clear();
}

void Curve::OnEnable() {
    if (placeholder) {
        placeholder->SetActive(true);
        return;
    }
    Node& host = newCanvas ? *newCanvas : GetNode();
    Node& holder = host.Add<Node>(GetNode().Name() + " points");
    // Scaled like this component's parent, wherever the host sits.
    Vec2 parentScale = GetNode().Parent() ? GetNode().Parent()->WorldScale() : Vec2(1, 1);
    Vec2 hostScale = host.WorldScale();
    // The ratio cancels the host's own scale: parent 2 and host 4 give 0.5. A host scale of zero
    // falls back to 1.
    holder.scale = {hostScale.x != 0 ? parentScale.x / hostScale.x : 1, hostScale.y != 0 ? parentScale.y / hostScale.y : 1};
    holder.size = {0, 0};
    holder.SetWorldPosition(graphic->WorldPosition());
    placeholder = &holder;
    // At most two curves, since curveColors has two entries and i / displayedPoints picks between
    // them: with 512 points, image 600 takes colour 1.
    int count = std::max(0, displayedPoints) * std::clamp(curves, 1, 2);
    pixels.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Image& point = holder.Add<Image>("p");
        point.size = {1, 1};
        point.color = curveColors[i / std::max(1, displayedPoints)];
        // Until a curve is drawn the points sit at the top right, one unit in size.
        pixels.push_back(&point);
    }
}

void Curve::OnDisable() {
    if (placeholder) {
        placeholder->SetActive(false);
    }
}

void Curve::Update() {
    if (!placeholder) {
        return;
    }
    if (graphic->size != drawnSize) {
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (!drawn[i].empty()) {
                Place(static_cast<int>(i), drawn[i]);
            }
        }
        // Also set here because Place leaves drawnSize alone when it returns early or no curve is
        // stored.
        drawnSize = graphic->size;
    }
    placeholder->SetWorldPosition(graphic->WorldPosition());
}

} // namespace Lanternfig::UI::Helpers
