/*
 * Here the user picks the capture device and, if there is one, the microphone's calibration curve.
 * Capture runs only between OnSlideIn, which opens the selected device, and OnSlideOut, which
 * closes it and stores its name; in between, Update drives the reader and the gain bar pulls its
 * samples. The reader may be null, and the methods check for that before using it. A newly loaded
 * calibration is first saved to disk, then put in force through MicrophoneCalibration, then shown,
 * so a failed save changes nothing. An empty device menu is the sign that the devices still have
 * to be listed, which both the per-frame retry and the adding of a recording rely on.
 */
#include "Lanternfig/UI/SelectMicrophoneScreen.h"

#include "Lanternfig/Consts/CalibrationPresets.h"
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/Persistence/CalibrationImport.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/GainBar.h"
#include "Lanternfig/UI/Helpers/NoInputNote.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/IMicrophoneInput.h"
#include "Lanternfig/UI/ProgressIndicator.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <cmath>
#include <numbers>
#include <span>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Persistence::CalibrationFile;
using Vorlen::Roomcal::Equalization::Equalizer;

namespace {

// The level meter's range and the calibration plot's levels.
constexpr float calibrationPeak = 10;
constexpr float calibrationRange = 20;

// For the screenshot: one microphone with a steady tone at about -18 dBFS.
class DemonstrationInput : public IMicrophoneInput {
public:
    std::vector<std::string> Devices() override { return {"USB measurement microphone"}; }
    std::string DeviceName() const override { return name; }
    void SetDeviceName(const std::string& device) override { name = device; }
    void Enable() override { enabled = true; }
    void Disable() override { enabled = false; }
    bool Enabled() const override { return enabled; }
    // Active whenever enabled, so the note about missing sound, which needs an enabled but
    // inactive reader, does not appear in the demonstration.
    bool Active() const override { return enabled; }
    // A 1000 Hz sine at 48000 samples per second. The amplitude 0.18 has an RMS value of 0.18 /
    // 1.414 = 0.127, which is about -17.9 dB; the peak is higher, at about -14.9 dB. The phase
    // starts at zero in each call, so every block is the same and the meter stands still.
    std::vector<float> ForceRead() override {
        std::vector<float> block(4096);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] =
                0.18f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
        }
        return block;
    }
    void Process() override {}

private:
    std::string name;
    bool enabled = false;
};

std::string CalibrationTitle(const std::string& name) {
    return Locale::Active().ActiveCal() + ": " + name;
}

} // namespace

// Builds all widgets once, with the parts that depend on the reader or on a stored calibration
// hidden or disabled; OnSlideIn decides about them at each entry. The handlers look at the members
// when they are called, so the reader and the neighbouring screens may be set after construction.
SelectMicrophoneScreen::SelectMicrophoneScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    const Locale& l = Locale::Active();
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Microphone", true);
    back = page.back;
    back->onClick.Add([this] { OnPreviousSlide(); });

    // The microphone and its level.
    Panel& input = Widgets::Card(*page.body, "Input");
    Widgets::Label(input, "Heading", l.ActiveMic(), TextStyle::Heading);
    microphones = &Widgets::Dropdown(input, "Microphones", {});
    microphones->onValueChanged.Add([this](int index) { OnMicrophoneChanged(index); });
    Widgets::Label(input, "LevelLabel", "Input level", TextStyle::Caption);
    Panel& meter = input.Add<Panel>("Meter");
    meter.size = {0, 72};
    Panel& bar = meter.Add<Panel>("GainBar");
    bar.stretch = {true, false, Padding(36, 36, 0, 0)};
    bar.size = {0, 20};
    bar.color = t.trackOff;
    bar.cornerRadius = 10;
    Image& dial = bar.Add<Image>("Dial");
    dial.shape = ImageShape::Ellipse;
    dial.size = {56, 56};
    dial.color = t.accent;
    Panel& scale = input.Add<Panel>("Scale");
    scale.Row(0);
    scale.size = {0, t.captionSize * 1.4f};
    TextLabel& quiet = Widgets::Label(scale, "Quiet", "-50 dB", TextStyle::Caption);
    quiet.layoutElement.flexible = 1;
    TextLabel& loud = Widgets::Label(scale, "Loud", "0 dB", TextStyle::Caption);
    loud.layoutElement.flexible = 1;
    loud.align = TextAlign::Right;
    noInput = std::make_unique<Helpers::NoInputNote>(
        input, "No sound arrives from this microphone. Check that it is plugged in and that no other program "
               "holds it, or choose another one in the list.");
    useRecording = &Widgets::Button(input, "UseRecording", "Use a Recording as the Microphone");
    useRecording->onClick.Add([this] { UseRecording(); });
    // Hidden until OnSlideIn has asked the reader whether it can take recordings.
    useRecording->SetActive(false);

    // Without a calibration: the ways to get one.
    calibrationSelectPanel = &Widgets::Card(*page.body, "CalibrationSelect");
    Widgets::Label(*calibrationSelectPanel, "Heading", l.ActiveCal(), TextStyle::Heading);
    Widgets::Label(*calibrationSelectPanel, "Hint", "Without one the microphone counts as flat.", TextStyle::Muted);
    loadFile = &Widgets::Button(*calibrationSelectPanel, "LoadFile", "Load Calibration File");
    loadFile->onClick.Add([this] { LoadCalibrationFile(); });
    loadUmik = &Widgets::Button(*calibrationSelectPanel, "LoadUmik", "UMIK-1 / UMIK-2 Serial Number");
    loadUmik->onClick.Add([this] { LoadUMIKCalibration(); });
    loadAcm = &Widgets::Button(*calibrationSelectPanel, "LoadAcm", "ACM-1 Preset");
    loadAcm->onClick.Add([this] { LoadACMCalibration(); });

    // With one: its name and curve.
    calibrationLoadedPanel = &Widgets::Card(*page.body, "CalibrationLoaded");
    calibrationName = &Widgets::Label(*calibrationLoadedPanel, "CalibrationName", "", TextStyle::Heading);
    Panel& graph = calibrationLoadedPanel->Add<Panel>("Graph");
    graph.size = {0, 300};
    graph.color = t.surfaceRaised;
    graph.cornerRadius = t.smallCornerRadius;
    Image& plot = graph.Add<Image>("Plot");
    // The plot and the zero line share this left inset, so they start at the same place and leave
    // a column for the three level labels.
    const float markerWidth = 150;
    plot.stretch = {true, true, Padding(markerWidth, t.gap, t.gap, t.gap)};
    plot.color = Color(0, 0, 0, 0);
    Image& zero = graph.Add<Image>("Zero");
    zero.stretch = {true, false, Padding(markerWidth, t.gap, 0, 0)};
    zero.size = {0, 2};
    zero.color = t.outline;
    std::vector<TextLabel*> markers;
    for (int i = 0; i < 3; ++i) {
        TextLabel& marker = graph.Add<TextLabel>("Marker " + std::to_string(i), "");
        Widgets::Style(marker, TextStyle::Caption);
        // For i = 0, 1, 2 the anchor is 1, 0.5, 0 and the pivot has the same value, so the outer
        // labels lie inside the graph instead of straddling its edges, and the middle one is
        // centred. The offset then moves the outer two inwards by smallGap.
        marker.anchor = {0, 1 - 0.5f * static_cast<float>(i)};
        marker.pivot = {0, i == 0 ? 1.0f : i == 1 ? 0.5f : 0.0f};
        marker.localPosition = {t.smallGap, i == 0 ? -t.smallGap : i == 2 ? t.smallGap : 0};
        marker.size = {markerWidth - t.smallGap, t.captionSize * 1.3f};
        marker.align = TextAlign::Right;
        markers.push_back(&marker);
    }
    // The curve keeps references to the plot and the markers made above, so both have to exist by
    // now.
    calibrationCurve = &graph.AddComponent<Helpers::Curve>(plot, markers);
    calibrationCurve->peak = calibrationPeak;
    calibrationCurve->dynamicRange = calibrationRange;
    calibrationCurve->displayedPoints = 256;
    clear = &Widgets::Button(*calibrationLoadedPanel, "Clear", "Clear Calibration");
    clear->onClick.Add([this] { ClearCalibration(); });
    calibrationLoadedPanel->SetActive(false);

    progressDisplay = &ProgressIndicator::Create(*page.footer, 4);
    // The header names the step already.
    progressDisplay->page->SetActive(false);
    nextButton = &Widgets::PrimaryButton(*page.footer, "Next", "Next");
    nextButton->onClick.Add([this] { OnNextSlide(); });

    // Above everything else: the meter's dial is drawn here while the meter runs.
    Node& glow = node.Add<Node>("Glow");
    glow.stretch = {true, true, {}};
    gainBar = &meter.AddComponent<Helpers::GainBar>(bar, dial, glow);
    // Both callbacks fetch the reader at each call, so a reader set later is picked up. Without
    // one the meter gets an empty block and counts as not capturing.
    gainBar->read = [this] { return reader ? reader->ForceRead() : std::vector<float>(); };
    gainBar->capturing = [this] { return reader && reader->Active(); };
    gainBar->errorColor = t.danger;
    // Off until OnSlideIn, so that no samples are pulled while the screen is not shown.
    gainBar->SetEnabled(false);
}

// Defined here because destroying noInput needs the complete type of Helpers::NoInputNote, which
// this file includes.
SelectMicrophoneScreen::~SelectMicrophoneScreen() = default;

// Fills the device menu once. A menu with entries returns at once, so Update can call this every
// frame; a failed listing leaves the menu empty and is tried again in the next frame. With
// `notify` the selection of the remembered device runs OnMicrophoneChanged; without it the caller
// has to start the capture itself.
bool SelectMicrophoneScreen::ListDevices(bool notify) {
    if (!microphones->options.empty()) {
        return true;
    }
    std::vector<std::string> devices;
    try {
        // No reader is not an error: the menu then holds just the default entry and counts as
        // listed.
        devices = reader ? reader->Devices() : std::vector<std::string>();
    } catch (const std::exception& e) {
        Tracer::LogError("Microphones couldn't be listed: {0}", std::string(e.what()));
        // The listing is retried every frame, so without this flag the error dialog would be
        // raised again and again.
        if (!permissionErrorShown) {
            permissionErrorShown = true;
            if (Slideshow* slideshow = Slideshow::Instance()) {
                slideshow->Error(Locale::Active().PermissionError());
            }
        }
        return false;
    }
    // The default microphone takes entry 0, which moves device i to entry i + 1.
    // OnMicrophoneChanged undoes this shift.
    std::vector<std::string> options{Locale::Active().DefaultMic()};
    options.insert(options.end(), devices.begin(), devices.end());
    microphones->options = std::move(options);
    // A remembered device that is not plugged in matches nothing, and the selection stays as it
    // was.
    std::string saved = Platform::Services::Preferences()->GetString(PlayerPrefConsts::inputDeviceName, defaultDevice);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == saved) {
            if (notify) {
                microphones->SetValue(static_cast<int>(i + 1));
            } else {
                microphones->SetValueWithoutNotify(static_cast<int>(i + 1));
            }
            break;
        }
    }
    return true;
}

// Closes the reader, sets the new name and opens it again, in that order, so the device is not
// changed under a running capture. Entry 0 gives an empty name, the system default. Failures are
// logged and not thrown on, as this runs from a widget's event.
void SelectMicrophoneScreen::OnMicrophoneChanged(int index) {
    LANTERNFIG_TRACE(index);
    if (!reader) {
        return;
    }
    try {
        reader->Disable();
        std::string name;
        if (index > 0) {
            std::vector<std::string> devices = reader->Devices();
            // The devices are asked for again and may be fewer than when the menu was filled.
            // Entry 3 with two devices left makes at(2) throw, which ends in the handler below
            // with the reader closed and its name unchanged.
            name = devices.at(static_cast<std::size_t>(index - 1));
        }
        reader->SetDeviceName(name);
        Tracer::LogInfo("Microphone is changing to: {0}", name);
        reader->Enable();
    } catch (const std::exception& e) {
        GetRuntime().Log(Platform::LogLevel::Error, std::string("Microphone couldn't be changed: ") + e.what());
        Tracer::LogError("Microphone couldn't be changed: {0}", std::string(e.what()));
    }
}

// The two panels exclude each other: either the ways to get a calibration are shown, or the loaded
// one.
void SelectMicrophoneScreen::ShowPanels(bool loaded) {
    Tracer::LogInfo("Setting up calibration panels for {0} state.", std::string(loaded ? "loaded" : "selection"));
    calibrationSelectPanel->SetActive(!loaded);
    calibrationLoadedPanel->SetActive(loaded);
}

// A null curve changes the title alone and leaves the plot as it was drawn.
void SelectMicrophoneScreen::ShowCalibration(const std::string& name, const Equalizer* curve) {
    calibrationName->text = CalibrationTitle(name);
    if (curve) {
        calibrationCurve->Draw(0, *curve);
    }
}

void SelectMicrophoneScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // The devices are listed first, so that the remembered one is captured from at once.
    ListDevices(false);
    // ListDevices(false) selects without notification, and does nothing once the menu is filled,
    // so the capture is started by hand here at each entry.
    OnMicrophoneChanged(microphones->Value());

    std::optional<CalibrationFile::Calibration> stored = CalibrationFile::LoadCalibrationFile();
    // A stored calibration that would spoil measurements (edited by hand, say) is not put in force.
    if (stored && !Persistence::CalibrationImport::IsUsable(stored->Curve)) {
        Tracer::LogError("The stored calibration {0} holds unusable values and is not used.", stored->Name);
        stored.reset();
    }
    // Set in both cases: without a usable stored calibration this takes an earlier one out of
    // force, so measurements agree with the panel shown.
    MicrophoneCalibration::Set(stored ? std::optional<Equalizer>(stored->Curve) : std::nullopt);
    if (stored) {
        ShowCalibration(stored->Name, &stored->Curve);
    }
    // The meter starts after the device has been opened, and the note forgets what it gathered
    // during an earlier visit.
    gainBar->SetEnabled(true);
    noInput->Reset();
    useRecording->SetActive(reader && reader->CanAddRecording());
    // As a mere microphone check the screen is no step of the measurement, so it shows neither the
    // way on nor the progress.
    nextButton->SetActive(!micCheckOnly && measurementScreen != nullptr);
    progressDisplay->GetNode().SetActive(!micCheckOnly);
    progressDisplay->SetAll("Microphone", 50);
    ShowPanels(stored.has_value());
}

void SelectMicrophoneScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    // The meter is stopped before the reader is closed, so it does not ask a closed device for
    // samples.
    gainBar->SetEnabled(false);
    if (!reader) {
        return;
    }
    reader->Disable();
    // The name comes from the reader, not from the menu, so what is stored is the device last set
    // on it. The preferences are written to disk only when the name differs.
    if (PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::inputDeviceName, reader->DeviceName(), defaultDevice)) {
        try {
            Platform::Services::Preferences()->Save();
        } catch (const std::exception& e) {
            Tracer::LogException("The preferences could not be saved.", e);
        }
    }
}

// Notifies when listing, since the devices may turn up only after OnSlideIn has tried to start the
// capture; the remembered one is then opened from here. The note is updated every frame, also
// without a reader, with its condition false in that case.
void SelectMicrophoneScreen::Update() {
    ListDevices(true);
    if (reader && reader->Enabled()) {
        reader->Process();
    }
    noInput->Update(reader && reader->Enabled() && !reader->Active(), GetRuntime().DeltaTime());
}

// The work is done in the dialog's callback, as the picked path arrives there. Cancelling changes
// nothing.
void SelectMicrophoneScreen::LoadCalibrationFile() {
    LANTERNFIG_TRACE();
    Platform::OpenFileRequest request;
    request.title = "Load a Calibration File";
    request.filter.name = Locale::Active().CalFiles();
    request.filter.mimeTypes = {"text/plain", "text/frd"};
    Platform::Services::FileDialog()->PickFile(request, [this](const Platform::FileDialogResult& picked) {
        if (!picked.Chosen()) {
            return;
        }
        // Whatever cannot be read or used ends the action here: nothing changes.
        std::optional<Equalizer> curve = Persistence::CalibrationImport::FromFile(picked.path);
        if (!curve) {
            Tracer::LogInfo("The picked file holds no usable calibration.");
            return;
        }
        std::string name = Persistence::CalibrationImport::NameOf(picked.path);
        try {
            // Saved before it is put in force: after a failed save the earlier calibration stays
            // in use and on screen, as it does on disk in the next step's eyes.
            CalibrationFile::SaveCalibrationFile(name, *curve);
        } catch (const std::exception& e) {
            Tracer::LogException("The calibration could not be saved.", e);
            if (Slideshow* slideshow = Slideshow::Instance()) {
                slideshow->Error(Helpers::WriteFailureText::Compose("The calibration could not be saved", e.what(),
                                                                    "load it again"));
            }
            return;
        }
        MicrophoneCalibration::Set(*curve);
        ShowCalibration(name, &*curve);
        ShowPanels(true);
    });
}

// The button is hidden when recordings are not supported, but the check is repeated here, and the
// reader is tested again in the callback, which may run later.
void SelectMicrophoneScreen::UseRecording() {
    LANTERNFIG_TRACE();
    if (!reader || !reader->CanAddRecording()) {
        return;
    }
    Platform::OpenFileRequest request;
    request.title = "Use a Recording";
    request.filter.name = "WAV recordings";
    request.filter.mimeTypes = {"audio/wav", "audio/x-wav"};
    Platform::Services::FileDialog()->PickFile(request, [this](const Platform::FileDialogResult& picked) {
        if (!picked.Chosen() || !reader) {
            return;
        }
        std::string device;
        try {
            device = reader->AddRecording(picked.path);
        } catch (const std::exception& e) {
            // The back end's sentence names the file and what is wrong with it.
            Tracer::LogException("The recording cannot be used as a microphone.", e);
            if (Slideshow* slideshow = Slideshow::Instance()) {
                slideshow->Error(e.what());
            }
            return;
        }
        // Listed anew, with the recording chosen.
        microphones->options.clear();
        // The emptied menu is what makes ListDevices ask the reader again. It selects quietly, so
        // the remembered device is not opened just before the recording replaces it.
        if (!ListDevices(false)) {
            return;
        }
        // Starts at 1 to pass over the default entry, whose text could otherwise be taken for a
        // device.
        for (std::size_t i = 1; i < microphones->options.size(); ++i) {
            if (microphones->options[i] == device) {
                // If the recording already has the selected index, say both are 2, there is no
                // change of value to report and the handler is called directly. Otherwise SetValue
                // reaches it through onValueChanged.
                if (microphones->Value() == static_cast<int>(i)) {
                    OnMicrophoneChanged(static_cast<int>(i));
                } else {
                    microphones->SetValue(static_cast<int>(i));
                }
                break;
            }
        }
    });
}

void SelectMicrophoneScreen::LoadUMIKCalibration() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && umikCalibrationScreen) {
        slideshow->NextSlide(umikCalibrationScreen);
    }
}

// The curve comes from a built-in table, so no dialog is needed. Saving comes first here as well,
// and storing it under its name lets the next OnSlideIn show it like a loaded file.
void SelectMicrophoneScreen::LoadACMCalibration() {
    LANTERNFIG_TRACE();
    Equalizer curve = Vorlen::Roomcal::Equalization::EQGenerator::FromCalibration(
        std::span<const float>(Consts::CalibrationPresets::acm1));
    try {
        CalibrationFile::SaveCalibrationFile("ACM-1", curve);
    } catch (const std::exception& e) {
        Tracer::LogException("The calibration could not be saved.", e);
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(
                Helpers::WriteFailureText::Compose("The calibration could not be saved", e.what(), "load it again"));
        }
        return;
    }
    MicrophoneCalibration::Set(curve);
    ShowCalibration("ACM-1", &curve);
    ShowPanels(true);
}

// Works in the opposite order to loading: the calibration goes out of force first, so it no longer
// affects this run even if the file cannot be deleted. The panel changes in both cases.
void SelectMicrophoneScreen::ClearCalibration() {
    LANTERNFIG_TRACE();
    MicrophoneCalibration::Set(std::nullopt);
    try {
        CalibrationFile::DeleteCalibrationFile();
    } catch (const std::exception& e) {
        // It would come back at the next entry.
        Tracer::LogException("The calibration file could not be deleted.", e);
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(
                Helpers::WriteFailureText::Compose("The calibration could not be cleared", e.what(), "clear it again"));
        }
    }
    ShowPanels(false);
}

void SelectMicrophoneScreen::OnNextSlide() {
    LANTERNFIG_TRACE();
    // An optional hook, run before the slideshow moves so that its work is done when the
    // measurement screen comes in.
    if (clearMeasurement) {
        clearMeasurement();
    }
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && measurementScreen) {
        slideshow->NextSlide(measurementScreen);
    }
}

// A microphone check returns to the screen it was opened from. In the measurement flow the target
// is named outright, so the way back leads to the layout choice whatever was shown in between.
// Without a layout screen nothing happens.
void SelectMicrophoneScreen::OnPreviousSlide() {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    if (!slideshow) {
        return;
    }
    if (micCheckOnly) {
        slideshow->PreviousSlide();
    } else if (selectLayoutScreen) {
        slideshow->NextSlide(selectLayoutScreen, true);
    }
}

// Differs from OnPreviousSlide when there is no layout screen: the base class then handles the
// step back, where OnPreviousSlide would stay put.
void SelectMicrophoneScreen::OnBack() {
    if (micCheckOnly || !selectLayoutScreen) {
        Slide::OnBack();
    } else {
        OnPreviousSlide();
    }
}

void SelectMicrophoneScreen::PrepareDemonstration() {
    if (!reader) {
        demonstrationInput = std::make_unique<DemonstrationInput>();
        reader = demonstrationInput.get();
    }
}

} // namespace Lanternfig::UI
