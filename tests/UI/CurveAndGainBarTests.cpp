// The frequency-response plot's point bars and gain markers, and the level meter's dial.
#include "UITestSupport.h"

#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/GainBar.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Platform::UI;
using Lanternfig::UI::Helpers::Curve;
using Lanternfig::UI::Helpers::GainBar;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

// Two bands of equal gain at 10 Hz and 20 kHz, so the response has that gain at both ends of the
// plotted range.
Equalizer Flat(double gain) {
    return Equalizer({Band(10, gain), Band(20000, gain)}, true);
}

// A 500 by 300 plot inside a larger panel, with three markers and 16 points a curve, few enough to
// work out each bar by hand. The pointers refer to nodes made under the app's canvas, so they are
// usable only while `app` lives.
struct CurveTest : ::testing::Test {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    Panel* graph;
    Image* plot;
    std::vector<TextLabel*> markers;
    Curve* curve;
    static constexpr float W = 500;
    static constexpr float H = 300;

    CurveTest() {
        graph = &app.Canvas().Add<Panel>("Graph");
        graph->size = {600, 400};
        graph->localPosition = {40, -100};
        plot = &graph->Add<Image>("Plot");
        plot->size = {W, H};
        for (int i = 0; i < 3; ++i) {
            markers.push_back(&graph->Add<TextLabel>("Marker " + std::to_string(i)));
        }
        curve = &graph->AddComponent<Curve>(*plot, markers);
        // The point count is set before Recreate, and the panel is then switched off and on before
        // any point is read. The two-curve test repeats this order after it changes `curves`.
        curve->displayedPoints = 16;
        curve->Recreate();
        graph->SetActive(false);
        graph->SetActive(true);
        app.Step(0.01f);
    }
    // Where point i of curve c is drawn, relative to the plot's top-right corner.
    Vec2 Offset(int i, int c = 0) const {
        // The points of all curves lie in one array, curve after curve: with 16 points each, point
        // 3 of curve 1 is element 19.
        Image* p = curve->Pixels()[static_cast<std::size_t>(c * curve->displayedPoints + i)];
        Rect plotRect = plot->WorldRect();
        // Measured from the right and top edges, so points inside the plot have negative x and y.
        return p->WorldPosition() - Vec2(plotRect.Right(), plotRect.Top());
    }
};

TEST_F(CurveTest, PointBarsBridgeNeighbouringValuesFromTheTopRightCorner) {
    curve->peak = 6;
    // A slope from +6 dB at 10 Hz to -44 dB at 20 kHz: the whole range, top to bottom.
    Equalizer slope({Band(10, 6), Band(20000, -44)}, true);
    curve->Draw(0, slope);
    app.Step(0.01f);
    const int L = curve->displayedPoints;
    std::vector<float> v = slope.Visualize(10, 20000, L);
    // One decibel is 298 / 50 = 5.96 units. The peak (+6 dB) lands at -0.5 and the bottom of the
    // range (-44 dB) at -298.5; values further out are clamped to the plot's edges.
    auto y = [&](int i) { return std::clamp((H - 2) / 50 * (v[static_cast<std::size_t>(i)] - 6) - 0.5f, -H, 0.0f); };
    // The first point has no left neighbour, so it sits at its own value instead of midway between
    // two.
    EXPECT_NEAR(Offset(0).x, 1 - W, 1e-3);
    EXPECT_NEAR(Offset(0).y, y(0), 1e-3);
    for (int i = 0; i + 1 < L; ++i) {
        SCOPED_TRACE(i);
        Image* p = curve->Pixels()[static_cast<std::size_t>(i + 1)];
        EXPECT_NEAR(Offset(i + 1).x, 1 - W + (W - 2) / L * (i + 1), 1e-3);
        // Bar i + 1 is centred between values i and i + 1 and is as tall as their difference plus
        // one, so a level stretch still shows a line one unit thick.
        EXPECT_NEAR(Offset(i + 1).y, (y(i) + y(i + 1)) / 2, 1e-3);
        // A bar is 500 / 16 = 31.25 wide but the step is 498 / 16 = 31.125, so neighbours overlap
        // slightly and leave no gap.
        EXPECT_NEAR(p->WorldRect().width, W / L, 1e-3);
        EXPECT_NEAR(p->WorldRect().height, std::abs(y(i + 1) - y(i)) + 1, 1e-3);
    }
    EXPECT_EQ(curve->Pixels()[0]->color, Curve::curveColors[0]);
}

TEST_F(CurveTest, AFlatCurveAtThePeakRunsAlongTheTopAndOneFarBelowSitsOnTheBottom) {
    curve->peak = 10;
    curve->Draw(0, Flat(10));
    app.Step(0.01f);
    for (int i = 0; i < curve->displayedPoints; ++i) {
        EXPECT_NEAR(Offset(i).y, -0.5f, 1e-4);
    }
    // 60 dB under the peak would be 358.1 units down, past the plot's 300, so the clamp holds the
    // line on the bottom edge.
    curve->JustUpdate(0, Flat(10 - 60));
    app.Step(0.01f);
    for (int i = 0; i < curve->displayedPoints; ++i) {
        EXPECT_NEAR(Offset(i).y, -H, 1e-4) << i;
    }
}

TEST_F(CurveTest, GainMarkersShowTheLevelOfTheirRowsWhenThePeakChanges) {
    curve->peak = 10;
    curve->Draw(0, Flat(0));
    // The rows stand at the peak, half the range below it and the whole range below it: 10, 10 -
    // 25 and 10 - 50. Negative labels carry the minus sign U+2212, not a hyphen.
    EXPECT_EQ(markers[0]->text, "10 dB");
    EXPECT_EQ(markers[1]->text, "\u2212" "15 dB");
    EXPECT_EQ(markers[2]->text, "\u2212" "40 dB");
    // JustUpdate leaves them; Draw relabels only when the peak changed.
    curve->peak = 3;
    curve->JustUpdate(0, Flat(0));
    EXPECT_EQ(markers[0]->text, "10 dB");
    // A foreign text shows whether Draw writes the label: it is replaced after the peak went from
    // 10 to 3, and the second one survives because the peak stayed at 3.
    markers[1]->text = "touched";
    curve->Draw(0, Flat(0));
    EXPECT_EQ(markers[0]->text, "3 dB");
    EXPECT_EQ(markers[1]->text, "\u2212" "22 dB");
    markers[1]->text = "touched";
    curve->Draw(0, Flat(0));
    EXPECT_EQ(markers[1]->text, "touched");
    // Rounded to whole decibels.
    curve->peak = 2.5f;
    // The middle row is 2.5 - 45 / 2 = -20. The peak changes along with the range, which is what
    // makes Draw relabel; 2.5 itself is rounded up to 3.
    curve->dynamicRange = 45;
    curve->Draw(0, Flat(0));
    EXPECT_EQ(markers[0]->text, "3 dB");
    EXPECT_EQ(markers[1]->text, "\u2212" "20 dB");
}

TEST_F(CurveTest, TwoCurvesUseTheirOwnPointsAndColours) {
    curve->curves = 2;
    curve->Recreate();
    graph->SetActive(false);
    graph->SetActive(true);
    ASSERT_EQ(curve->Pixels().size(), 32u);
    curve->peak = 0;
    curve->Draw(0, Flat(0));
    curve->Draw(1, Flat(-25));
    app.Step(0.01f);
    EXPECT_NEAR(Offset(3, 0).y, -0.5f, 1e-4);
    EXPECT_NEAR(Offset(3, 1).y, (H - 2) / 50 * -25 - 0.5f, 1e-3);
    EXPECT_EQ(curve->Pixels()[16]->color, Curve::curveColors[1]);
    EXPECT_EQ(Curve::curveColors[1], Color(1, 0.698f, 0.42f, 1));
    // With two curves the valid indices are 0 and 1.
    EXPECT_THROW(curve->Draw(2, Flat(0)), std::out_of_range);
}

TEST_F(CurveTest, ThePointsFollowThePlotWhenItMovesAndRedrawWhenItsSizeChanges) {
    curve->peak = 0;
    curve->Draw(0, Flat(0));
    app.Step(0.01f);
    Vec2 before = Offset(5);
    graph->localPosition.x += 700;
    app.Step(0.01f);
    EXPECT_NEAR(Offset(5).x, before.x, 1e-3);
    EXPECT_NEAR(Offset(5).y, before.y, 1e-3);
    // No Draw follows the resize: the curve must redraw by itself what it last showed, and gets
    // two frames to do so.
    plot->size = {250, H};
    app.Step(0.01f);
    app.Step(0.01f);
    EXPECT_NEAR(Offset(0).x, 1 - 250.0f, 1e-3);
}

// The meter pulls its input through two callbacks that read the fixture's members, so a test
// changes `samples` or `capturing` and runs a frame to see the effect.
struct GainBarTest : ::testing::Test {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    Panel* bar;
    Image* dial;
    Node* glow;
    GainBar* meter;
    std::vector<float> samples;
    bool capturing = true;

    GainBarTest() {
        Panel& holder = app.Canvas().Add<Panel>("Meter");
        bar = &holder.Add<Panel>("Bar");
        bar->size = {400, 40};
        bar->localPosition = {100, 200};
        dial = &bar->Add<Image>("Dial");
        dial->size = {20, 60};
        dial->localPosition = {0, 7};
        dial->color = Color(0.2f, 0.8f, 0.3f, 1);
        glow = &app.Canvas().Add<Node>("Glow");
        meter = &holder.AddComponent<GainBar>(*bar, *dial, *glow);
        meter->read = [this] { return samples; };
        meter->capturing = [this] { return capturing; };
    }
    // Taken in world coordinates because the dial changes parent while the meter runs. The bar is
    // 400 wide, so the result goes from -200 to 200.
    float DialOffset() { return dial->WorldPosition().x - bar->WorldRect().Center().x; }
};

TEST_F(GainBarTest, TheDialSitsAtTheLevelOnTheBarAboveTheOtherControls) {
    // 4800 samples hold exactly 100 periods of 48 samples, so the RMS level is that of a whole
    // sine, with no error from a cut period.
    samples.resize(4800);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 48000));
    }
    app.Step(0.01f);
    EXPECT_EQ(dial->Parent(), glow);
    // A full-scale sine is -3 dBFS: (50 - 3.01) / 50 - 0.5 of the bar's width right of its centre.
    EXPECT_NEAR(DialOffset(), (0.9398f - 0.5f) * 400, 0.5f);
    // The 7 units the dial was placed above the bar's centre survive the change of parent; only x
    // follows the level.
    EXPECT_NEAR(dial->WorldPosition().y - bar->WorldRect().Center().y, 7, 1e-3);

    std::fill(samples.begin(), samples.end(), 0.0f);
    app.Step(0.01f);
    EXPECT_NEAR(DialOffset(), -200, 1e-3) << "silence: the left end";
    samples.clear();
    app.Step(0.01f);
    EXPECT_NEAR(DialOffset(), -200, 1e-3) << "nothing read: the left end";
    samples.assign(100, 2.0f);
    app.Step(0.01f);
    EXPECT_NEAR(DialOffset(), 200, 1e-3) << "above full scale: the right end";
    // The samples are still above full scale, so the dial leaves the right end only because of the
    // zero range, which counts as the left end.
    meter->dynamicRange = 0;
    app.Step(0.01f);
    EXPECT_NEAR(DialOffset(), -200, 1e-3);
}

TEST_F(GainBarTest, PositionsAndLevels) {
    struct Case {
        float level;
        float range;
        float position;
    };
    // Levels outside the range are held at the ends. Inside it, -10 dB of 40 is 30 / 40 of the way
    // along, less the half that puts zero at the centre: 0.25.
    for (Case c : {Case{-50, 50, -0.5f}, Case{-60, 50, -0.5f}, Case{0, 50, 0.5f}, Case{3, 50, 0.5f}, Case{-25, 50, 0},
                   Case{-10, 40, 0.25f}, Case{-10, 0, -0.5f}}) {
        EXPECT_NEAR(GainBar::Position(c.level, c.range), c.position, 1e-6) << c.level << " " << c.range;
    }
    std::vector<float> half(64, 0.5f);
    EXPECT_NEAR(GainBar::Level(half), 20 * std::log10(0.5), 1e-5);
    EXPECT_TRUE(std::isinf(GainBar::Level(std::vector<float>())));
}

TEST_F(GainBarTest, TheDialTurnsTheErrorColourWhileNothingIsCapturedAndGoesBackWhenDisabled) {
    const Color normal = dial->color;
    samples.assign(100, 0.1f);
    app.Step(0.01f);
    EXPECT_EQ(dial->color, normal);
    capturing = false;
    app.Step(0.01f);
    EXPECT_EQ(dial->color, Color(1, 0, 0, 1));
    capturing = true;
    app.Step(0.01f);
    EXPECT_EQ(dial->color, normal);
    // No frame runs between the disabling and the check, so the dial must be handed back to the
    // bar during SetActive itself.
    app.Canvas().Child("Meter")->SetActive(false);
    EXPECT_EQ(dial->Parent(), bar);
}

} // namespace
