#pragma once
// The settings of the generic peaking-EQ export: five sliders (largest boost, deepest cut, gain
// rounding, number of filters, largest Q), each with its value beside its name. The sliders take
// the stored values ("s002" to "s006") when the screen is entered and store them when it is left;
// every move of a slider ticks once (haptics). Export goes back to the results screen and exports
// there with the largest boost as the allowed peak.
//
// Node paths: "GenericExportScreen//MaxBoost", "//MaxCut", "//GainRounding", "//NumberOfBands",
// "//MaxQ" (the sliders), "//MaxBoostValue" ... (their value labels), "//Export", "//Back".
#include "Lanternfig/UI/Slide.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"

namespace Platform::UI {
class Button;
class Slider;
}

namespace Lanternfig::UI {

class ResultsScreen;

class GenericExportScreen : public Slide {
public:
    explicit GenericExportScreen(Platform::UI::Node& node);

    Platform::UI::Slider* maxBoost;
    Platform::UI::Slider* maxCut;
    Platform::UI::Slider* gainRounding;
    Platform::UI::Slider* numberOfBands;
    Platform::UI::Slider* maxQ;
    Platform::UI::Button* exportButton;
    Platform::UI::Button* back;
    // Where Export leads and exports (the scene sets it; it is also the previous screen).
    ResultsScreen* resultsScreen = nullptr;

    float MaxBoost() const;
    float MaxCut() const;
    float GainRounding() const;
    int NumberOfBands() const;
    float MaxQ() const;

    void OnSlideIn() override;
    void OnSlideOut() override;
    // The fitting settings: NumberOfBands empty bands to fit (the band count is the number of
    // filters), gains from -MaxCut to MaxBoost in steps of GainRounding, the fit starting at Q
    // MaxQ / 2.
    Vorlen::Roomcal::Equalization::PeakingEqualizer PackSettings() const;
    void OnExport();
    void OnSlider(float value);

private:
    bool haptics = false;
};

} // namespace Lanternfig::UI
