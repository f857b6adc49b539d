/*
 * Presents a finished measurement: draws the averaged room response, offers a filter mode and an
 * export target, and produces the chosen export. Entering needs measurementScreen to be set; it
 * rebuilds the exporter and the target list from the room curves, draws the average and restores
 * the stored choices, which leaving writes back. An export copies the choices on the frame loop,
 * works on the thread pool through ProgressPanel and reports headroom and write errors in the
 * follow-up. saveFilePath is shared by these steps: it switches the save button between saving and
 * deleting and is passed on to the exporter, the archive and the shared picture.
 */
#include "Lanternfig/UI/ResultsScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Lanternfig/Process/ExportArchive.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/GenericExportScreen.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/HeadroomText.h"
#include "Lanternfig/UI/Helpers/RectTransformExtensions.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/LongTextScreen.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/PanelProgress.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/Subscreens/FilteringModeSelector.h"
#include "Platform/PngFile.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Process::FilterGenerationMode;
using Vorlen::Format::FilterSet::FilterSetTarget;
namespace fs = std::filesystem;

namespace {

// The graph's range: the audible band the loudspeakers are corrected over.
constexpr float graphStart = 20;
constexpr float graphEnd = 20000;
// Levels from the top of the graph to its bottom, dB (the average is 0 dB at 1 kHz).
constexpr float graphPeak = 20;
constexpr float graphRange = 40;
// Both edges count, so five markers leave four gaps: 40 dB / 4 puts them 10 dB apart, at 20, 10,
// 0, -10 and -20 dB.
constexpr int graphMarkers = 5;
// Frequencies labelled under the graph.
constexpr std::pair<float, const char*> frequencyLabels[] = {{20, "20"}, {100, "100"}, {1000, "1k"}, {10000, "10k"}};

// The largest boost every target but the generic one keeps, dB.
constexpr float defaultAllowedPeak = 6;

// A measurement of a simulated 5.1 room, processed locally, for the screenshot.
class DemonstrationMeasurement : public MeasurementHolder {
public:
    // Nothing to switch to: the demonstration's curves are put straight into the holder that this
    // screen reads.
    void ShowResults() override {}
};

// Simulates each channel of the layout with a fixed seed and turns every loudspeaker into a curve
// generator, in the order the simulator returns them.
std::vector<TargetCurveGenerator> DemonstrationCurves() {
    Language::Locale::Active();
    Models::Layout layout = Models::LayoutExtensions::GetLayoutByName("5.1");
    Simulation::RoomSimulator simulator(7);
    Simulation::SimulatedMeasurement measured = simulator.Simulate(layout.Channels());
    std::vector<TargetCurveGenerator> curves;
    for (const Simulation::SimulatedLoudspeaker& speaker : measured.Loudspeakers) {
        curves.emplace_back(speaker.Channel, speaker.NearField, speaker.MainListeningPoint);
        // The screen reads this flag from the first curve to choose between the calibrated and the
        // uncalibrated export preference, so it is carried over from the simulation.
        curves.back().SetCalibrated(measured.Calibrated);
        curves.back().DumbSetup();
    }
    return curves;
}

} // namespace

// Builds each part once, in the left column. Arrange later moves these same nodes between the
// columns, so the member pointers and the click handlers stay valid when the window changes its
// width.
ResultsScreen::ResultsScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Results", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    // Two columns side by side in a wide window, one below the other otherwise (Arrange).
    column = page.column;
    columns = &page.body->Add<Panel>("Columns");
    columns->Row(t.gap);
    // Iterates over the addresses of the two members, so the loop fills left and right themselves.
    // Equal flexible values give both columns the same share of the row.
    for (Panel** part : {&left, &right}) {
        *part = &Widgets::Column(*columns, part == &left ? "Left" : "Right");
        (*part)->layoutElement.flexible = 1;
        // Pinned at the top: a column shorter than the other stays up.
        (*part)->pivot = {0.5f, 1};
    }
    Panel& body = *left;

    // The graph: the room average over the audible range, levels on the left, frequencies below.
    Panel& graphCard = Widgets::Card(body, "GraphCard");
    graphCard.layout.spacing = t.smallGap;
    Widgets::Label(graphCard, "Heading", Language::Locale::Active().RoomAverage(), TextStyle::Heading);
    Widgets::Label(graphCard, "Caption", "Your room's response at the listening position, averaged over the "
                                         "loudspeakers.",
                   TextStyle::Muted);
    graph = &graphCard.Add<Panel>("Graph");
    graph->size = {0, 620};
    graph->color = t.background;
    graph->cornerRadius = t.smallCornerRadius;
    Image& plot = graph->Add<Image>("Plot");
    // The large insets, 150 and 84, keep space inside the graph's panel for the level labels
    // beside the plot and the frequency labels under it. The labels are children of the plot but
    // lie outside its edges.
    plot.stretch = {true, true, Padding(150, t.gap, t.gap, 84)};
    plot.color = Color(0, 0, 0, 0);
    std::vector<TextLabel*> markers;
    for (int i = 0; i < graphMarkers; ++i) {
        // Runs from 1 at the top to 0 at the bottom: with five markers, i = 0 gives 1, i = 1 gives
        // 0.75 and i = 4 gives 0. The labels are collected in this order, highest level first, and
        // handed to the curve.
        float y = 1 - static_cast<float>(i) / (graphMarkers - 1);
        Image& line = plot.Add<Image>("Level " + std::to_string(i));
        line.stretch = {true, false, {}};
        line.anchor = {0.5f, y};
        line.size = {0, 2};
        line.color = t.outline.WithAlpha(0.8f);
        TextLabel& label = plot.Add<TextLabel>("Marker " + std::to_string(i));
        Widgets::Style(label, TextStyle::Caption);
        label.anchor = {0, y};
        // The pivot on the right edge makes the label end just left of the plot, whatever the
        // length of its text.
        label.pivot = {1, 0.5f};
        label.localPosition = {-t.smallGap, 0};
        label.size = {140, t.captionSize * 1.4f};
        label.align = TextAlign::Right;
        label.wrap = false;
        markers.push_back(&label);
    }
    for (const auto& [frequency, text] : frequencyLabels) {
        // Logarithmic position between the ends of the graph: 20 Hz gives 0, 100 Hz gives ln 5 /
        // ln 1000, about 0.23, and 1 kHz about 0.57. The first label divides graphStart by itself,
        // and the logarithm of 1 is exactly 0, so the comparisons with 0 below are reliable.
        float x = std::log(frequency / graphStart) / std::log(graphEnd / graphStart);
        Image& tick = plot.Add<Image>(std::string("Tick ") + text);
        tick.stretch = {false, true, {}};
        tick.anchor = {x, 0.5f};
        tick.size = {2, 0};
        tick.color = t.outline.WithAlpha(0.5f);
        TextLabel& label = plot.Add<TextLabel>(std::string("Frequency ") + text, std::string(text) + (x == 0 ? " Hz" : ""));
        Widgets::Style(label, TextStyle::Caption);
        label.anchor = {x, 0};
        // The label at the left edge starts at its tick instead of being centred on it, so it does
        // not reach under the level labels. It is also the one that carries the unit.
        label.pivot = {x == 0 ? 0.0f : 0.5f, 1};
        label.localPosition = {0, -t.smallGap / 2};
        label.size = {200, t.captionSize * 1.4f};
        label.align = x == 0 ? TextAlign::Left : TextAlign::Center;
        label.wrap = false;
    }
    roomCurve = &graph->AddComponent<Helpers::Curve>(plot, markers);
    // The range has to match the one used for the ticks above. GenerateRoomCurve also reads these
    // two frequencies to limit the curve before it is drawn.
    roomCurve->startFrequency = graphStart;
    roomCurve->endFrequency = graphEnd;
    roomCurve->peak = graphPeak;
    roomCurve->dynamicRange = graphRange;
    roomCurve->displayedPoints = 400;
    shareGraph = &Widgets::Button(graphCard, "ShareGraph", "Share the graph");
    shareGraph->onClick.Add([this] { OnSaveCurveImage(); });

    // The filter mode.
    Panel& modeCard = Widgets::Card(body, "ModeCard");
    modeCard.layout.spacing = t.smallGap;
    Widgets::Label(modeCard, "Heading", "Filter mode", TextStyle::Heading);
    mode = &Subscreens::FilteringModeSelector::Create(modeCard);

    // The export target.
    Panel& exportCard = Widgets::Card(body, "ExportCard");
    exportCard.layout.spacing = t.smallGap;
    Widgets::Label(exportCard, "Heading", "Export for", TextStyle::Heading);
    formats = &Widgets::Dropdown(exportCard, "Formats", {});
    // Runs for the user's own choices. Code that sets the value with SetValueWithoutNotify has to
    // call ShowTargetHint itself, or the hint would describe the previous target.
    formats->onValueChanged.Add([this](int) { ShowTargetHint(); });
    targetHint = &Widgets::Label(exportCard, "TargetHint", "", TextStyle::Muted);
    // The headroom of the export just made, under the choice it belongs to.
    headroomPart = &Widgets::Column(exportCard, "Headroom", t.smallGap / 2);
    headroomNeeded = &Widgets::Label(*headroomPart, "Needed", "", TextStyle::Body);
    headroomChannels = &Widgets::Label(*headroomPart, "Channels", "", TextStyle::Caption);
    headroomAdvice = &Widgets::Label(*headroomPart, "Advice", "", TextStyle::Muted);
    headroomPart->SetActive(false);

    // The measurement itself.
    Panel& more = Widgets::Column(body, "More", t.gap * 0.75f);
    Panel& row = Widgets::Row(more, "Row", t.gap * 0.75f);
    rtaButton = &Widgets::Button(row, "RTA", "Analyzer");
    rtaButton->onClick.Add([this] { OnRTA(); });
    rtaButton->layoutElement.flexible = 1;
    howToButton = &Widgets::Button(row, "HowTo", "How to");
    howToButton->onClick.Add([this] { OnHowTo(); });
    howToButton->layoutElement.flexible = 1;
    saveButton = &Widgets::Button(more, "Save", Language::Locale::Active().Save());
    saveButton->onClick.Add([this] { OnSaveMeasurement(); });
    saveButtonText = saveButton->Label();
    savedAs = &Widgets::Label(more, "SavedAs", "", TextStyle::Caption);
    savedAs->align = TextAlign::Center;

    exportButton = &Widgets::PrimaryButton(*page.footer, "Export", "Export");
    exportButton->onClick.Add([this] { OnExport(); });
    exportButton->layoutElement.crossSize = t.contentMaxWidth;
    // The order matters: Arrange keeps the first entry on the left and moves the others. The list
    // must be filled before the first call of Arrange.
    parts = {&graphCard, &modeCard, &exportCard, &more};
    Arrange(false);
}

// In one column all the parts go to the left and the right column is hidden. In two columns the
// graph stays on the left and the other three parts go to the right. The page's maximum width
// grows with it, to twice the content width plus the gap between the columns.
void ResultsScreen::Arrange(bool twoColumns) {
    const Theme& t = Widgets::ThemeOf(GetNode());
    wide = twoColumns;
    for (Node* part : parts) {
        part->SetParent(twoColumns && part != parts.front() ? *right : *left);
    }
    right->SetActive(twoColumns);
    column->stretch.maxWidth = twoColumns ? 2 * t.contentMaxWidth + t.gap : t.contentMaxWidth;
}

ResultsScreen::~ResultsScreen() = default;

// An empty path is turned into no path, so the rest of the screen can take a set saveFilePath as
// the name of a saved measurement. The button and the file name are refreshed at once.
void ResultsScreen::SetSaveFilePath(std::optional<std::string> path) {
    if (path && path->empty()) {
        path.reset();
    }
    saveFilePath = std::move(path);
    ShowSaveState();
}

// The one button has two roles: with a saved file it offers deletion and the file's name is shown,
// without one it offers saving and the name is hidden.
void ResultsScreen::ShowSaveState() {
    const Language::Locale& texts = Language::Locale::Active();
    saveButtonText->text = saveFilePath ? texts.Delete() : texts.Save();
    savedAs->text = saveFilePath ? Vorlen::Utilities::NumberText::Compose(
                                       texts.Saved(), Persistence::ShareHelper::GetFileName(saveFilePath))
                                 : std::string();
    savedAs->SetActive(saveFilePath.has_value());
}

// An empty list is handled first because SelectedDevice throws on it. The first test that holds
// decides the text, so a manual target gets the typing hint even if a later test would hold as
// well.
void ResultsScreen::ShowTargetHint() {
    if (!devices || devices->Targets().empty()) {
        targetHint->text.clear();
        return;
    }
    const TargetDevice target = SelectedDevice();
    if (target.manual) {
        targetHint->text = "You type these settings into the device: they are shown as text.";
    } else if (GenericExport()) {
        targetHint->text = "You choose the number of filters and their limits next.";
    } else if (target.lfTarget == Process::LanternfigTarget::LFM) {
        targetHint->text = "The measurement file itself, to open again later or on another device.";
    } else if (target.selfCalibrating) {
        targetHint->text = "Target curves for the program's own correction, in one ZIP archive.";
    } else {
        targetHint->text = "The files go into one ZIP archive to share.";
    }
}

// Keeps the target and the mode the report was made for, so that FollowHeadroom can tell when the
// choice has moved away from them. An empty report hides the part and leaves the old texts in the
// hidden labels.
void ResultsScreen::ShowHeadroom(std::optional<Vorlen::Format::FilterSet::HeadroomReport> report,
                                 const TargetDevice& target, FilterGenerationMode exportedMode) {
    shownHeadroom = std::move(report);
    headroomTarget = target;
    headroomMode = exportedMode;
    headroomPart->SetActive(shownHeadroom.has_value());
    if (!shownHeadroom) {
        return;
    }
    headroomNeeded->text = Helpers::HeadroomText::Overall(*shownHeadroom);
    headroomChannels->text = Helpers::HeadroomText::Channels(*shownHeadroom);
    headroomAdvice->text = Helpers::HeadroomText::Advice(*shownHeadroom);
}

// Called on each frame, so it notices a change of the dropdown as well as of the filter mode
// without an event from either. Once the report is gone, the first test ends the work early.
void ResultsScreen::FollowHeadroom() {
    if (shownHeadroom && devices && !devices->Targets().empty() &&
        (SelectedDevice() != headroomTarget || mode->mode != headroomMode)) {
        ShowHeadroom(std::nullopt, headroomTarget, headroomMode);
    }
}

// The order matters: the targets and the mode are restored before DemonstrateHeadroom, which
// exports with both. When the user comes back, the choices stored by OnSlideOut are loaded again,
// so a kept headroom still matches them and FollowHeadroom leaves it.
void ResultsScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    if (!measurementScreen) {
        throw Vorlen::InvalidOperationError("The results screen has no measurement.");
    }
    // Coming back (from the typed-in text, the generic settings) keeps the last export's headroom;
    // a new measurement has none yet.
    if (!Slideshow::Backing()) {
        ShowHeadroom(std::nullopt, headroomTarget, headroomMode);
    }
    UpdateExportTargets(measurementScreen->roomCurves);
    GenerateRoomCurve();
    if (saveFilePath) {
        ShowSaveState();
    } else {
        ShowSaveState();
        if (Slideshow* slideshow = Slideshow::Instance()) {
            // Agreeing runs the same handler as the button, which opens the save screen while no
            // file path is set.
            slideshow->Question("Do you want to save this measurement?", [this] { OnSaveMeasurement(); });
        }
    }
    mode->mode = static_cast<FilterGenerationMode>(
        Platform::Services::Preferences()->GetInt(PlayerPrefConsts::filteringMode, PlayerPrefConsts::filteringModeDefault));
    // Shown only when it leads somewhere.
    rtaButton->SetActive(rtaScreen && openRta);
    howToButton->SetActive(howToScreen != nullptr);
    if (demonstrating && !shownHeadroom) {
        DemonstrateHeadroom();
    }
}

// Needs exporter, devices and the mode from OnSlideIn. If the named target is not in the list, the
// current choice is used. Prepare runs directly on the frame loop, without the progress panel, and
// LastHeadroom is read right after it, so the report belongs to this run.
void ResultsScreen::DemonstrateHeadroom() {
    // Equalizer APO: a format with a place for the level, so the advice names the setting.
    const auto& targets = devices->Targets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].first == "Equalizer APO") {
            formats->SetValueWithoutNotify(static_cast<int>(i));
            ShowTargetHint();
        }
    }
    const TargetDevice target = SelectedDevice();
    exporter->SetWriteHeadroom(false);
    exporter->Prepare(target, mode->mode, defaultAllowedPeak, nullptr, Language::Locale::Active());
    ShowHeadroom(exporter->LastHeadroom(), target, mode->mode);
}

// Without curves there is no calibrated flag, and so no way to tell which of the two export
// preferences the dropdown's value belongs to; nothing is stored then.
void ResultsScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    if (!measurementScreen || measurementScreen->roomCurves.empty()) {
        return;
    }
    bool calibrated = measurementScreen->roomCurves.front().Calibrated();
    bool changed = PlayerPrefConsts::UpdateIfChanged(
        calibrated ? PlayerPrefConsts::exportCalName : PlayerPrefConsts::exportUncalName, formats->Value(),
        calibrated ? PlayerPrefConsts::exportCalDefault : PlayerPrefConsts::exportUncalDefault);
    // The combined assignment calls UpdateIfChanged in any case. A short-circuiting "or" would
    // skip storing the mode whenever the target had changed.
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::filteringMode, static_cast<std::int32_t>(mode->mode),
                                                 PlayerPrefConsts::filteringModeDefault);
    if (changed) {
        try {
            Platform::Services::Preferences()->Save();
        } catch (const std::exception& e) {
            // The choices hold for this run.
            Tracer::LogException("The export choices could not be saved.", e);
        }
    }
}

void ResultsScreen::Update() {
    // The graph is drawn when the curve changes; the plot redraws itself when its size changes.
    const Theme& t = Widgets::ThemeOf(GetNode());
    // Two columns need both content widths, the gap between them and the margins and gaps at the
    // sides. With a content width of 1000, a gap of 40 and a margin of 30 that is 2000 + 40 + 60 +
    // 80 = 2180; at 2179 the page stays in one column. The parts are moved only when the answer
    // changes, not on each frame.
    bool roomForTwo = GetRuntime().CanvasSize().x >= 2 * t.contentMaxWidth + t.gap + 2 * t.margin + 2 * t.gap;
    if (roomForTwo != wide) {
        Arrange(roomForTwo);
    }
    FollowHeadroom();
    // The row is as tall as its taller column (as the last layout pass measured them).
    columns->size.y = std::max(left->size.y, wide ? right->size.y : 0.0f);
}

// Replaces the exporter, then the target list, which is built from the new exporter. It has to run
// again whenever the curves change or the measurement becomes saved or unsaved, because the
// exporter is told about both.
void ResultsScreen::UpdateExportTargets(std::span<const TargetCurveGenerator> roomCurves) {
    LANTERNFIG_TRACE();
    if (roomCurves.empty()) {
        throw Vorlen::InvalidOperationError("The measurement holds no channels.");
    }
    bool calibrated = roomCurves.front().Calibrated();
    exporter = std::make_unique<Process::FilterSetHandling>(roomCurves, saveFilePath.has_value(), calibrated);
    devices = std::make_unique<Process::SortedTargetDeviceList>(*exporter);
    // The names go in the order of the target list, so the dropdown's value is also the index into
    // devices->Targets(). SelectedDevice relies on this.
    std::vector<std::string> names;
    for (const auto& entry : devices->Targets()) {
        names.push_back(entry.first);
    }
    formats->options = std::move(names);
    formats->SetValueWithoutNotify(Platform::Services::Preferences()->GetInt(
        calibrated ? PlayerPrefConsts::exportCalName : PlayerPrefConsts::exportUncalName,
        calibrated ? PlayerPrefConsts::exportCalDefault : PlayerPrefConsts::exportUncalDefault));
    ShowTargetHint();
}

// The average is cut to the graph's range before drawing. The result is kept in drawnCurve because
// AnalyzerReference starts from it later.
void ResultsScreen::GenerateRoomCurve() {
    LANTERNFIG_TRACE();
    drawnCurve = TargetCurveGeneratorExtensions::GetRoomAverage(measurementScreen->roomCurves);
    drawnCurve.Limit(roomCurve->startFrequency, roomCurve->endFrequency);
    roomCurve->Draw(0, drawnCurve);
}

// The value can come from a preference written for a list of another length, so it is clamped: -1
// becomes 0, and 12 in a list of ten becomes 9. The test for an empty list comes first, since
// size() - 1 would wrap around on an unsigned zero.
TargetDevice ResultsScreen::SelectedDevice() const {
    if (!devices || devices->Targets().empty()) {
        throw Vorlen::InvalidOperationError("No export target is offered.");
    }
    std::size_t index = static_cast<std::size_t>(std::max(0, formats->Value()));
    index = std::min(index, devices->Targets().size() - 1);
    return devices->Targets()[index].second;
}

bool ResultsScreen::GenericExport() const {
    return SelectedDevice() == TargetDevice(FilterSetTarget::Generic, Process::LanternfigTarget::None, false);
}

// The generic target leads to its settings screen and nothing is exported yet. If there is no such
// screen, the generic target is exported like the others, with the default limit for boosts.
void ResultsScreen::OnExport() {
    LANTERNFIG_TRACE();
    if (GenericExport() && genericExportScreen) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->NextSlide(genericExportScreen);
        }
        return;
    }
    PerformExport(defaultAllowedPeak);
}

void ResultsScreen::PerformExport(float allowedPeak) {
    LANTERNFIG_TRACE(allowedPeak);
    // Do drops new work while a task runs but still takes over the new follow-up. Testing for a
    // busy panel here keeps the running export's own follow-up, and its headroom is not cleared
    // below either.
    if (!progress || !exporter || progress->IsBusy()) {
        return;
    }
    if (!sink) {
        sink = std::make_unique<PanelProgress>(*progress);
    }
    // The target, the mode and the generic settings are copied here, on the frame loop, so the
    // work on the other thread does not read the widgets.
    const TargetDevice target = SelectedDevice();
    const FilterGenerationMode chosenMode = mode->mode;
    std::shared_ptr<const Vorlen::Roomcal::Equalization::PeakingEqualizer> generic;
    if (GenericExport() && genericExportScreen) {
        generic = std::make_shared<Vorlen::Roomcal::Equalization::PeakingEqualizer>(genericExportScreen->PackSettings());
    }
    // The work captures plain pointers, so the exporter and the sink must live until the task
    // ends. The sink is made once and used again for later exports.
    Process::FilterSetHandling* handler = exporter.get();
    PanelProgress* texts = sink.get();
    // The same switch as the command line's --headroom auto, so both write the same files.
    handler->SetWriteHeadroom(Platform::Services::Preferences()->GetInt(PlayerPrefConsts::writeHeadroomName,
                                                                        PlayerPrefConsts::writeHeadroomDefault) != 0);
    // An earlier export's headroom does not stand for this one, which may fail.
    ShowHeadroom(std::nullopt, target, chosenMode);
    // Filled by the work, shown by the follow-up on the frame loop.
    using Report = std::optional<Vorlen::Format::FilterSet::HeadroomReport>;
    auto headroom = std::make_shared<Report>();
    // Captures the shared holder, not its present value: the holder is still empty here, and the
    // follow-up reads what the work has put in by then. If the work stored nothing, the headroom
    // stays hidden.
    auto showHeadroom = [this, headroom, target, chosenMode] { ShowHeadroom(*headroom, target, chosenMode); };

    if (target.manual) {
        LongTextScreen* page = singleFileResult;
        progress->Do(
            [handler, texts, target, chosenMode, allowedPeak, generic, page, headroom] {
                // A manual target gives text instead of files. The text is put into the page
                // before slideTo names that page, so it is ready when the page is shown.
                std::string text = handler->Export(target, chosenMode, allowedPeak, generic.get(), *texts);
                *headroom = handler->LastHeadroom();
                if (page) {
                    page->preparedText = std::move(text);
                    if (Slideshow* slideshow = Slideshow::Instance()) {
                        slideshow->slideTo = page;
                    }
                }
            },
            showHeadroom);
        return;
    }

    Process::ExportOptions options;
    options.target = target;
    options.mode = chosenMode;
    options.allowedPeak = allowedPeak;
    // A plain pointer, null unless generic settings were packed. The work captures the shared
    // pointer as well, which keeps the settings alive as long as these options are used.
    options.generic = generic.get();
    struct Outcome {
        std::optional<fs::path> archive;
        std::string problem;
    };
    // Filled by the work and read by the follow-up: an archive path after success, or the message
    // of a write failure. Shared ownership lets it outlive this method, which returns as soon as
    // the task has started.
    auto outcome = std::make_shared<Outcome>();
    std::optional<std::string> stored = saveFilePath;
    progress->Do(
        [handler, texts, options, generic, stored, outcome, headroom] {
            // Setup stands outside the try block, so its failures go to the progress panel's own
            // handling. Only an IOError from the block below gets the more precise message about
            // the export.
            handler->Setup(options.target, options.mode, *texts);
            try {
                outcome->archive = Process::ExportArchive::InDataDirectory(*handler, options, stored, *texts);
                // The measurement file is copied, not prepared: the handler's report is an earlier
                // export's.
                if (options.target.lfTarget != Process::LanternfigTarget::LFM) {
                    *headroom = handler->LastHeadroom();
                }
            } catch (const Vorlen::IOError& e) {
                // A full or read-only data directory: the user is told what failed; earlier
                // archives and the measurement stay as they were.
                Tracer::LogException("The export could not be written.", e);
                Persistence::ErrorHandling::DumpException(e);
                outcome->problem = e.what();
            }
        },
        [outcome, showHeadroom] {
            // Runs on the frame loop once the work is over. The headroom comes first; then the
            // archive is shared, or the write failure is shown.
            showHeadroom();
            if (outcome->archive) {
                Persistence::ShareHelper::Share(*outcome->archive);
            } else if (!outcome->problem.empty()) {
                if (Slideshow* slideshow = Slideshow::Instance()) {
                    slideshow->Error(Helpers::WriteFailureText::Compose("The export could not be written",
                                                                        outcome->problem, "export again"));
                }
            }
        });
}

// Works on a copy, so the curve shown on this screen stays as it is. Without a measurement, or
// when no base-layer curve has a main listening point, the copy is returned unshifted.
ResultsScreen::Equalizer ResultsScreen::AnalyzerReference() const {
    Equalizer reference = drawnCurve.Clone();
    if (!measurementScreen) {
        return reference;
    }
    std::vector<const Equalizer*> mlp;
    for (const TargetCurveGenerator* g : TargetCurveGeneratorExtensions::GetBaseLayer(measurementScreen->roomCurves)) {
        if (g->MainListeningPoint()) {
            mlp.push_back(&*g->MainListeningPoint());
        }
    }
    if (!mlp.empty()) {
        Equalizer average = Vorlen::Roomcal::Equalization::EQGenerator::AverageRMS(mlp);
        // Shifts the curve by the measured level between 200 and 2000 Hz plus 10 dB, which brings
        // it near the levels of the live spectrum. A measured average of -32 dB shifts it by -22
        // dB.
        reference.Offset(average.GetAverageLevel(200.0, 2000.0) + 10);
    }
    return reference;
}

void ResultsScreen::OnRTA() {
    LANTERNFIG_TRACE();
    if (openRta && rtaScreen) {
        openRta(this, AnalyzerReference());
    }
}

void ResultsScreen::OnHowTo() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && howToScreen) {
        slideshow->NextSlide(howToScreen);
    }
}

// Saves or deletes, depending on saveFilePath. Without a path it only opens the save screen, and
// the path is set through SetSaveFilePath.
void ResultsScreen::OnSaveMeasurement() {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    if (!saveFilePath) {
        if (slideshow && saveMeasurementScreen) {
            slideshow->NextSlide(saveMeasurementScreen);
        }
        return;
    }
    std::error_code error;
    fs::path file = Vorlen::Utilities::Files::ChildPath(Persistence::DataDirectory::Path(), *saveFilePath);
    // This overload reports failure through the error code instead of throwing. A file that is
    // already gone is not an error, so the measurement then simply counts as unsaved.
    fs::remove(file, error);
    if (error) {
        // Still saved: the button keeps offering the deletion.
        if (slideshow) {
            slideshow->Error("The measurement file could not be deleted: " + error.message() + ".");
        }
        return;
    }
    // Read before the list is rebuilt, because the same index may mean another target afterwards.
    TargetDevice chosen = SelectedDevice();
    SetSaveFilePath(std::nullopt);
    // The measurement-file target goes at once (it would export a file that is gone); the choice
    // stays on the same target where it is still offered.
    if (measurementScreen && !measurementScreen->roomCurves.empty()) {
        UpdateExportTargets(measurementScreen->roomCurves);
        const auto& targets = devices->Targets();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // Compared by target and not by index: if the entry at index 2 disappears, a target
            // that was at 5 is now at 4. When the chosen target itself is gone, the value that
            // UpdateExportTargets took from the preference stays.
            if (targets[i].second == chosen) {
                formats->SetValueWithoutNotify(static_cast<int>(i));
            }
        }
        ShowTargetHint();
    }
}

// The picture is taken of the whole graph panel, so it includes the level and frequency labels
// around the plot. The try block is inside the posted function because that runs after this method
// has returned; a handler around Post would not see its exceptions.
void ResultsScreen::OnSaveCurveImage() {
    LANTERNFIG_TRACE();
    // At the start of the next frame the graph is laid out and drawn as the user sees it.
    GetRuntime().Post([this] {
        try {
            Platform::Bitmap picture = Helpers::RectTransformExtensions::ToTexture(*graph);
            std::vector<std::uint8_t> png = Platform::PngFile::Encode(picture);
            Persistence::ShareHelper::ShareCurveImage(png, saveFilePath);
        } catch (const std::exception& e) {
            Tracer::LogException("The graph could not be shared.", e);
            if (Slideshow* slideshow = Slideshow::Instance()) {
                slideshow->Error(std::string("The graph could not be shared: ") + e.what());
            }
        }
    });
}

// Fills in only what is missing, so a real measurement or path is kept. It has to run before
// OnSlideIn, which throws without a measurement. The demonstration object is owned here, while
// measurementScreen only points to it.
void ResultsScreen::PrepareDemonstration() {
    demonstrating = true;
    if (!measurementScreen) {
        demonstration = std::make_unique<DemonstrationMeasurement>();
        measurementScreen = demonstration.get();
    }
    if (measurementScreen->roomCurves.empty()) {
        measurementScreen->roomCurves = DemonstrationCurves();
    }
    if (!saveFilePath) {
        // No file is written under this name. Having a path makes the screen show the saved state
        // and keeps OnSlideIn from asking whether to save.
        SetSaveFilePath("Living room.lfm");
    }
}

} // namespace Lanternfig::UI
