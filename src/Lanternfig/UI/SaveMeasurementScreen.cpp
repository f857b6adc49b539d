/*
 * Takes a typed name, checks it and writes the room curves of the attached measurement to a file
 * of that name. Each edit passes through OnTextChange, which keeps the text in fileName, switches
 * the Save button and shows or hides the refusal sentence. OnSave works from fileName, not from
 * the field, and runs the same check again before it writes. Only after a successful write does
 * the results screen learn the file name, and then the screen goes back.
 */
#include "Lanternfig/UI/SaveMeasurementScreen.h"

#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/FileBrowserModel.h"
#include "Vorlen/Utilities/Files.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;

namespace {

// Why a typed name cannot be a measurement's file name; empty when it can. An empty name is not
// refused here: the button stays off.
std::string Refusal(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    auto problem = Platform::FileBrowserModel::CheckName(name);
    if (problem != Platform::FileBrowserModel::NameProblem::None) {
        return Platform::FileBrowserModel::Describe(problem);
    }
    // The check covers the full name as stored, so "Living room" is tested as "Living room.lfm".
    if (!Vorlen::Utilities::Files::IsSafeFileName(name + SaveMeasurementScreen::extension)) {
        return "This name cannot be a file name.";
    }
    return {};
}

} // namespace

SaveMeasurementScreen::SaveMeasurementScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Save Measurement", false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });
    Panel& card = Widgets::Card(*page.body, "NameCard");
    card.layout.spacing = t.smallGap;
    Widgets::Label(card, "Heading", "Name", TextStyle::Heading);
    Widgets::Label(card, "Hint", "Saved measurements are listed under this name when you load one.", TextStyle::Muted);
    nameField = &Widgets::TextField(card, "Name", "Living room");
    nameField->characterLimit = 120;
    nameField->onValueChanged.Add([this](const std::string& text) { OnTextChange(text); });
    problem = &Widgets::Label(card, "Problem", "", TextStyle::Body);
    problem->color = t.danger;
    problem->SetActive(false);

    saveButton = &Widgets::PrimaryButton(*page.footer, "Save", "Save");
    saveButton->onClick.Add([this] { OnSave(); });
    // Matches the empty fileName at the start; the first non-empty text switches the button on.
    saveButton->interactable = false;
}

// A refused name still leaves the button on, since only emptiness switches it off; OnSave has to
// stop such a name itself.
void SaveMeasurementScreen::OnTextChange(const std::string& newText) {
    LANTERNFIG_TRACE(newText);
    fileName = newText;
    saveButton->interactable = !newText.empty();
    std::string why = Refusal(newText);
    problem->text = why;
    problem->SetActive(!why.empty());
}

// With no name or no measurement attached this returns silently and stays on the screen.
void SaveMeasurementScreen::OnSave() {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    if (fileName.empty() || !measurementScreen) {
        return;
    }
    if (std::string why = Refusal(fileName); !why.empty()) {
        if (slideshow) {
            slideshow->Error(why);
        }
        return;
    }
    // Stays a bare file name: the data directory is joined on only for the write, and the results
    // screen is handed the name without it.
    std::string saveFilePath = fileName + extension;
    // The path is built inside the try as well, so an exception from ChildPath is reported like a
    // failed write.
    try {
        MeasurementFile::Save(measurementScreen->roomCurves,
                              Vorlen::Utilities::Files::ChildPath(Persistence::DataDirectory::Path(), saveFilePath));
    } catch (const std::exception& e) {
        // Nothing is stored: the results stay unsaved (an older file of the name is unchanged).
        Tracer::LogException("The measurement could not be saved.", e);
        if (slideshow) {
            slideshow->Error(
                Helpers::WriteFailureText::Compose("The measurement could not be saved", e.what(), "save again"));
        }
        return;
    }
    if (resultsScreen) {
        resultsScreen->SetSaveFilePath(saveFilePath);
    }
    OnBack();
}

// Nothing is reset here, so fileName and the button state carry over from the previous visit.
void SaveMeasurementScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
}

void SaveMeasurementScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

// Fills in a sample name only when the field is empty, so text already typed is kept.
void SaveMeasurementScreen::PrepareDemonstration() {
    if (nameField->Text().empty()) {
        nameField->SetText("Living room");
    }
}

} // namespace Lanternfig::UI
