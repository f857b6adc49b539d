#include "Lanternfig/UI/Helpers/ResponseGraph.h"

#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/Widgets.h"

#include <cmath>
#include <vector>

namespace Lanternfig::UI::Helpers {

using namespace Platform::UI;

namespace {

// The frequencies written under the plot.
struct FrequencyLabel {
    float frequency;
    const char* text;
};
constexpr FrequencyLabel frequencyLabels[] = {
    {20, "20 Hz"}, {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
    {1000, "1k"},  {2000, "2k"}, {5000, "5k"}, {10000, "10k"},
};

} // namespace

ResponseGraph ResponseGraph::Build(Node& parent, std::string name, float height, int curves, int points,
                                   float startFrequency, float endFrequency) {
    const Theme& t = Widgets::ThemeOf(parent);
    ResponseGraph graph;
    Panel& box = parent.Add<Panel>(std::move(name));
    box.size = {0, height};
    box.color = t.background;
    box.cornerRadius = t.smallCornerRadius;
    graph.box = &box;

    // Room on the left for "-40 dB", below for the frequencies.
    Image& plot = box.Add<Image>("Plot");
    plot.stretch = {true, true, Padding(150, t.gap, t.gap, 84)};
    plot.color = Color(0, 0, 0, 0);
    graph.plot = &plot;

    std::vector<TextLabel*> labels;
    for (int i = 0; i < markers; ++i) {
        // The Curve puts a level at (H - 2) / range * (gain - peak) - 0.5 below the top: the lines
        // follow the same spacing, which is the plot's height to within two units.
        float y = 1 - static_cast<float>(i) / (markers - 1);
        Image& line = plot.Add<Image>("Level " + std::to_string(i));
        line.stretch = {true, false, {}};
        line.anchor = {0.5f, y};
        line.size = {0, 2};
        line.color = t.outline.WithAlpha(i == 0 || i == markers - 1 ? 0.9f : 0.6f);
        TextLabel& label = plot.Add<TextLabel>("Marker " + std::to_string(i));
        Widgets::Style(label, TextStyle::Caption);
        label.anchor = {0, y};
        label.pivot = {1, 0.5f};
        label.localPosition = {-t.smallGap, 0};
        label.size = {140, t.captionSize * 1.4f};
        label.align = TextAlign::Right;
        label.wrap = false;
        labels.push_back(&label);
    }
    for (const FrequencyLabel& f : frequencyLabels) {
        float x = std::log(f.frequency / startFrequency) / std::log(endFrequency / startFrequency);
        if (x < 0 || x > 1) {
            continue;
        }
        Image& tick = plot.Add<Image>(std::string("Tick ") + f.text);
        tick.stretch = {false, true, {}};
        tick.anchor = {x, 0.5f};
        tick.size = {2, 0};
        tick.color = t.outline.WithAlpha(0.45f);
        // Named by the number alone ("Frequency 20").
        std::string number = f.text;
        number = number.substr(0, number.find(' '));
        TextLabel& label = plot.Add<TextLabel>("Frequency " + number, f.text);
        Widgets::Style(label, TextStyle::Caption);
        label.anchor = {x, 0};
        label.pivot = {0.5f, 1};
        label.localPosition = {0, -t.smallGap / 2};
        label.size = {160, t.captionSize * 1.4f};
        label.align = TextAlign::Center;
        label.wrap = false;
    }
    // The curve's points live here, before anything a screen lays over the graph (a countdown),
    // which is then drawn above them.
    Node& holder = box.Add<Node>("Points");
    Curve& curve = box.AddComponent<Curve>(plot, labels, &holder);
    curve.curves = curves;
    curve.displayedPoints = points;
    curve.startFrequency = startFrequency;
    curve.endFrequency = endFrequency;
    graph.curve = &curve;
    return graph;
}

Panel& ResponseGraph::Legend(Node& parent, std::string name, const std::vector<std::string>& texts) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& row = parent.Add<Panel>(std::move(name));
    row.Row(t.gap);
    row.layout.mainAlign = Align::Center;
    row.size = {0, t.captionSize * 1.5f};
    for (std::size_t i = 0; i < texts.size() && i < 2; ++i) {
        Panel& entry = row.Add<Panel>("Entry " + std::to_string(i));
        entry.Row(t.smallGap);
        entry.layout.fitContent = true;
        entry.size = {0, t.captionSize * 1.5f};
        Image& swatch = entry.Add<Image>("Swatch");
        swatch.size = {48, 8};
        swatch.layoutElement.crossSize = 8;
        swatch.color = Curve::curveColors[i];
        swatch.cornerRadius = 4;
        TextLabel& label = entry.Add<TextLabel>("Text", texts[i]);
        Widgets::Style(label, TextStyle::Caption);
        label.wrap = false;
        // Wide enough for the text: DejaVu Sans averages about 0.6 of its size per character.
        label.size = {t.captionSize * 0.62f * static_cast<float>(texts[i].size()) + t.smallGap, t.captionSize * 1.5f};
    }
    return row;
}

} // namespace Lanternfig::UI::Helpers
