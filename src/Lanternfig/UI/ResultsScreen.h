#pragma once
// Where a finished (or loaded) measurement ends up: the room's average response as a graph, the
// question whether to save an unsaved measurement, the filter mode, the export target from a list
// sorted by name, and the export. A file export runs on the progress panel and is packed into one
// ZIP archive in the data directory (the last export is the only archive kept there), which goes
// to the share sheet; a target typed in by hand gives a text page instead; the generic peaking-EQ
// target asks for its settings first. The screen also shares the graph as a picture, saves or
// deletes the measurement file, opens the analyser with the room curve as reference (when the
// analyser exists) and the how-to page.
//
// After an export of a correction the export card says the headroom it needs (overall and per
// channel) and what to do about it, while the same target and mode stay chosen. Whether the
// export writes the headroom into the files is the settings screen's preference
// (PlayerPrefConsts::writeHeadroomName), read at each export.
//
// The list position of the chosen target is remembered apart for calibrated ("s008") and
// uncalibrated ("s007") measurements, the filter mode in "s013".
//
// Node paths: "ResultsScreen//Graph" (the picture that is shared), "//Plot", "//FilteringMode/..."
// (see FilteringModeSelector), "//Formats" (the drop-down), "//Export", "//ShareGraph", "//RTA",
// "//HowTo", "//Save" (save or delete), "//SavedAs", "//Back"; the headroom: "//Headroom" (the part in
// the export card), "//Headroom/Needed", "//Headroom/Channels", "//Headroom/Advice".
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Lanternfig/Process/SortedTargetDeviceList.h"
#include "Lanternfig/UI/Slide.h"
#include "Vorlen/Format/FilterSet/Headroom.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Platform::UI {
class Button;
class Dropdown;
class Panel;
class TextLabel;
}

namespace Lanternfig::UI {

class GenericExportScreen;
class LongTextScreen;
class MeasurementHolder;
class PanelProgress;
class ProgressPanel;

namespace Helpers {
class Curve;
}
namespace Subscreens {
class FilteringModeSelector;
}

class ResultsScreen : public Slide {
public:
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;

    explicit ResultsScreen(Platform::UI::Node& node);
    ~ResultsScreen() override;

    // Scene.
    Subscreens::FilteringModeSelector* mode;
    Slide* saveMeasurementScreen = nullptr;
    MeasurementHolder* measurementScreen = nullptr;
    GenericExportScreen* genericExportScreen = nullptr;
    Slide* howToScreen = nullptr;
    LongTextScreen* singleFileResult = nullptr;
    // The analyser and how it opens with a reference curve (RTAScreen.Open); without both the
    // button is hidden.
    Slide* rtaScreen = nullptr;
    std::function<void(Slide* from, const Equalizer& reference)> openRta;
    ProgressPanel* progress = nullptr;

    Platform::UI::Dropdown* formats;
    Helpers::Curve* roomCurve;
    Platform::UI::Panel* graph;
    Platform::UI::TextLabel* saveButtonText;
    Platform::UI::TextLabel* savedAs;
    Platform::UI::TextLabel* targetHint;
    Platform::UI::Panel* headroomPart;
    Platform::UI::TextLabel* headroomNeeded;
    Platform::UI::TextLabel* headroomChannels;
    Platform::UI::TextLabel* headroomAdvice;
    Platform::UI::Button* exportButton;
    Platform::UI::Button* shareGraph;
    Platform::UI::Button* rtaButton;
    Platform::UI::Button* howToButton;
    Platform::UI::Button* saveButton;
    Platform::UI::Button* back;

    // The stored measurement's file name in the data directory; none while unsaved.
    const std::optional<std::string>& SaveFilePath() const { return saveFilePath; }
    void SetSaveFilePath(std::optional<std::string> path);

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;

    void OnExport();
    void OnRTA();
    void OnHowTo();
    void OnSaveMeasurement();
    void OnSaveCurveImage();

    // Exports the chosen target with the chosen mode; `allowedPeak` is the largest boost a
    // correction may keep (the generic target's comes from its settings screen, 6 dB otherwise).
    void PerformExport(float allowedPeak);
    void UpdateExportTargets(std::span<const TargetCurveGenerator> roomCurves);
    void GenerateRoomCurve();

    TargetDevice SelectedDevice() const;
    // The chosen target is the generic peaking-EQ list.
    bool GenericExport() const;
    const Equalizer& DrawnCurve() const { return drawnCurve; }
    const Process::SortedTargetDeviceList* Devices() const { return devices.get(); }
    // The reference the analyser gets: the drawn curve raised to the measured level (the average
    // from 200 to 2000 Hz of the ground layer's MLP curves) plus 10 dB.
    Equalizer AnalyzerReference() const;

    // The headroom of the last export of a correction while its target and mode are chosen;
    // none before, during and after a failed export, and for targets that are not corrections.
    const std::optional<Vorlen::Format::FilterSet::HeadroomReport>& ShownHeadroom() const { return shownHeadroom; }

    // Whether the screen shows its parts side by side (a landscape window has room for two
    // columns): the graph on the left, the choices on the right.
    bool WideLayout() const { return wide; }

private:
    void ShowSaveState();
    void Arrange(bool twoColumns);
    void ShowTargetHint();
    // Shows `report` as the headroom of an export of `target` in `exportedMode` (none hides it).
    void ShowHeadroom(std::optional<Vorlen::Format::FilterSet::HeadroomReport> report, const TargetDevice& target,
                      Process::FilterGenerationMode exportedMode);
    // Hides the headroom (for good) once another target or mode is chosen.
    void FollowHeadroom();

    std::optional<std::string> saveFilePath;
    Equalizer drawnCurve;
    Platform::UI::Panel* column = nullptr;
    Platform::UI::Panel* columns = nullptr;
    Platform::UI::Panel* left = nullptr;
    Platform::UI::Panel* right = nullptr;
    std::vector<Platform::UI::Node*> parts;
    std::optional<Vorlen::Format::FilterSet::HeadroomReport> shownHeadroom;
    TargetDevice headroomTarget;
    Process::FilterGenerationMode headroomMode = Process::FilterGenerationMode::UnifiedSoundField;
    bool wide = false;
    std::unique_ptr<Process::FilterSetHandling> exporter;
    std::unique_ptr<Process::SortedTargetDeviceList> devices;
    std::unique_ptr<PanelProgress> sink;
    // Demonstration data of a screenshot (used when the scene gives no measurement).
    std::unique_ptr<MeasurementHolder> demonstration;
    // A screenshot shows the headroom of a real export of the demonstration data.
    bool demonstrating = false;
    void DemonstrateHeadroom();
};

} // namespace Lanternfig::UI
