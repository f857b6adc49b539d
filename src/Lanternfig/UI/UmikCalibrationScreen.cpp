/*
 * Turns a typed serial number into a stored calibration in steps spread over frames. OnNext checks
 * the text and fills `pending`, and Update hands the request to RunDownload in a later frame.
 * RunDownload goes back only after the file has been saved; a failure shows a message and stays on
 * this screen. OnSlideOut drops a request that is still waiting.
 */
#include "Lanternfig/UI/UmikCalibrationScreen.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/Persistence/CalibrationImport.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UMIK.h"
#include "Platform/Runtime.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;

UmikCalibrationScreen::UmikCalibrationScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "UMIK Calibration", false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Widgets::Label(*page.body, "Intro",
                   "Type the serial number printed on your UMIK-1 or UMIK-2, for example 700-1234. The microphone's "
                   "own calibration is downloaded from its maker.",
                   TextStyle::Muted);
    Panel& card = Widgets::Card(*page.body, "Serial");
    Widgets::Label(card, "Heading", "Serial number", TextStyle::Heading);
    serialNumber = &Widgets::TextField(card, "SerialNumber", "700-1234");
    serialNumber->characterLimit = 32;

    download = &Widgets::PrimaryButton(*page.footer, "Download", "Download");
    download->onClick.Add([this] { OnNext(); });
}

void UmikCalibrationScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    pending.reset();
    serialNumber->SetText("");
    GetRuntime().EventSystem().SetSelected(serialNumber);
}

void UmikCalibrationScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    if (pending) {
        // Left before the download began: it does not happen.
        pending.reset();
        if (progressor) {
            progressor->Hide();
        }
    }
}

void UmikCalibrationScreen::OnNext() {
    LANTERNFIG_TRACE();
    // A second click while a request waits, or while the progress panel is busy, is ignored, so
    // `pending` is never overwritten.
    if (pending || (progressor && progressor->IsBusy())) {
        return;
    }
    std::string typed = serialNumber->Text();
    std::optional<int> serial = UMIK::ParseSerialNumber(typed);
    if (!serial) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(Locale::Active().UmikFormatError());
        }
        return;
    }
    // Keeps both forms of the number: the parsed one is used for the download, the typed one,
    // dashes included, for saving.
    pending = PendingDownload{*serial, typed, GetRuntime().FrameCount()};
    if (progressor) {
        progressor->Show("Downloading the calibration of microphone " + typed + "...");
    }
}

void UmikCalibrationScreen::Update() {
    // The comparison is strict, so a click handled in frame 500 cannot start the download in that
    // same frame, even if Update runs after the handler. Frame 501 is the earliest.
    if (pending && GetRuntime().FrameCount() > pending->requestedFrame) {
        // Copied before the reset, because a reference into `pending` would not outlive it.
        // Clearing it before the download means the request runs once and OnSlideOut no longer
        // takes it for a waiting one.
        PendingDownload request = *pending;
        pending.reset();
        RunDownload(request);
        return;
    }
    if (GetRuntime().GetKeyDown(Platform::Key::Return) || GetRuntime().GetKeyDown(Platform::Key::KeypadEnter)) {
        Slideshow* slideshow = Slideshow::Instance();
        if (slideshow && slideshow->error && slideshow->error->IsShowing()) {
            // This press only closes the message; starting a download takes another one.
            slideshow->error->Hide();
        } else if (!pending) {
            OnNext();
        }
    }
}

void UmikCalibrationScreen::RunDownload(const PendingDownload& request) {
    LANTERNFIG_TRACE(request.serial);
    Slideshow* slideshow = Slideshow::Instance();
    std::optional<Vorlen::Roomcal::Equalization::Equalizer> curve;
    try {
        curve = UMIK::Get0DegCalibration(request.serial);
    } catch (const std::exception& e) {
        // `curve` stays empty after an exception, so the check below handles it together with an
        // unusable answer.
        Tracer::LogError("Microphone calibration download failed: {0}", std::string(e.what()));
    }
    if (progressor) {
        // Hidden before the outcome is known, so neither an error message nor the return to the
        // previous screen leaves the progress text showing.
        progressor->Hide();
    }
    // An answer without a usable calibration (an error page served with a success status, say) is
    // a failed download, not an empty calibration.
    if (!curve || !Persistence::CalibrationImport::IsUsable(*curve)) {
        if (slideshow) {
            slideshow->Error(Locale::Active().UmikConnectionError());
        }
        return;
    }
    try {
        Persistence::CalibrationFile::SaveCalibrationFile(request.typed, *curve);
    } catch (const std::exception& e) {
        Tracer::LogException("The downloaded calibration could not be saved.", e);
        if (slideshow) {
            slideshow->Error(Helpers::WriteFailureText::Compose("The calibration could not be saved", e.what(),
                                                                "enter the number again"));
        }
        // Returning here skips OnBack, so the user can try again on this screen.
        return;
    }
    OnBack();
}

} // namespace Lanternfig::UI
