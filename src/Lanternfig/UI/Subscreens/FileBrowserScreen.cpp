/*
 * Runs one file request at a time as a view over the model. Open stores the callback in done,
 * builds the model and slides the screen in; done being set is what IsOpen means. Buttons, row
 * clicks and keys change the model, then Rebuild redraws the listing or ShowSelection the
 * highlight. A request ends through Finish, which answers and slides back, or through OnSlideOut
 * when other navigation takes the screen away. Both empty done before answering, so a request is
 * answered once. The model outlives the request, so a set model alone does not mean that one is
 * running.
 */
#include "Lanternfig/UI/Subscreens/FileBrowserScreen.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/Subscreens/FileBrowserDialog.h"
#include "Platform/Runtime.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace Lanternfig::UI::Subscreens {

using namespace Platform::UI;
using Helpers::ButtonStyle;
using Helpers::TextStyle;
using Helpers::Widgets;
using Platform::FileBrowserModel;

namespace {

// Rows sit 104 + 4 = 108 units apart. Rebuild lays them out with these numbers, and VisibleRows
// and ShowSelection calculate with them, so all three must use the same ones.
constexpr float rowHeight = 104;
constexpr float rowSpacing = 4;

} // namespace

FileBrowserScreen::FileBrowserScreen(Node& node) : Slide(node), dialog(std::make_shared<FileBrowserDialog>(*this)) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Open", false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });
    title = page.title;

    folderLabel = &Widgets::Label(*page.body, "Folder", "", TextStyle::Muted);
    Panel& places = Widgets::Row(*page.body, "Places", t.gap);
    places.size.y = t.buttonHeight * 0.8f;
    up = &Widgets::Button(places, "Up", "Parent Folder");
    up->onClick.Add([this] { GoUp(); });
    home = &Widgets::Button(places, "Home", "Home");
    home->onClick.Add([this] { GoHome(); });
    for (Button* b : {up, home}) {
        b->layoutElement.flexible = 1;
        if (TextLabel* label = b->Label()) {
            label->fontSize = t.bodySize;
        }
    }

    entries = &Widgets::ScrollArea(*page.body, "Entries");
    entries->color = t.surface;
    entries->cornerRadius = t.cornerRadius;
    entries->Content().layout.spacing = rowSpacing;
    entries->Content().layout.padding = Padding(t.smallGap);
    more = &Widgets::Label(entries->Content(), "More", "", TextStyle::Caption);
    more->SetActive(false);

    problem = &Widgets::Label(*page.body, "Problem", "", TextStyle::Body);
    problem->color = t.danger;
    problem->SetActive(false);

    namePanel = &Widgets::Column(*page.footer, "NamePanel", t.smallGap);
    Widgets::Label(*namePanel, "NameLabel", "File name", TextStyle::Caption);
    name = &Widgets::TextField(*namePanel, "Name", "File name");
    namePanel->SetActive(false);
    accept = &Widgets::PrimaryButton(*page.footer, "Accept", "Open");
    accept->onClick.Add([this] { Accept(); });
}

FileBrowserScreen::~FileBrowserScreen() {
    // The dialog is shared and may outlive the screen, so its pointer is cut first; a request
    // still unanswered then gets Unavailable.
    dialog->Detach();
    if (demonstrationFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(*demonstrationFolder, ignored);
    }
}

void FileBrowserScreen::Open(Mode openMode, const std::string& heading, const std::string& acceptLabel,
                             const Platform::FileFilter& filter, const std::string& proposedName,
                             const std::optional<std::filesystem::path>& folder,
                             std::function<void(const Platform::FileDialogResult&)> answer) {
    LANTERNFIG_TRACE(heading);
    Slideshow* slideshow = Slideshow::Instance();
    if (IsOpen() || !slideshow) {
        if (answer) {
            answer({IsOpen() ? Platform::FileDialogOutcome::Failed : Platform::FileDialogOutcome::Unavailable,
                    {},
                    IsOpen() ? "another file dialog is open" : "no screens to show the file browser on"});
        }
        return;
    }
    mode = openMode;
    done = std::move(answer);
    SetTitle(heading);
    if (TextLabel* label = accept->Label()) {
        label->text = acceptLabel.empty() ? (mode == Mode::Save ? "Save" : "Open") : acceptLabel;
    }
    // The start folder is the request's own, else the remembered one, else home: a request without
    // a folder, after one that ended in /data/cal, starts in /data/cal.
    model = std::make_unique<FileBrowserModel>(folder.value_or(lastFolder.value_or(FileBrowserModel::Home())), filter);
    namePanel->SetActive(mode == Mode::Save);
    name->SetTextWithoutNotify(proposedName);
    problem->SetActive(false);
    // Forgetting the folder makes Rebuild scroll to the top even when the same folder is opened
    // again.
    shownFolder.clear();
    Rebuild();
    returnTo = slideshow->CurrentSlide() == this ? nullptr : slideshow->CurrentSlide();
    // Slideshow quits on Escape when the current screen has no previousScreen; with it set, Escape
    // reaches OnBack and cancels.
    previousScreen = returnTo;
    slideshow->NextSlide(this);
}

void FileBrowserScreen::SetTitle(const std::string& heading) {
    title->text = heading;
    // A long request title stays on the header's one line.
    Widgets::Style(*title, heading.size() > 18 ? TextStyle::Heading : TextStyle::Title);
}

void FileBrowserScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    GetRuntime().EventSystem().SetSelected(mode == Mode::Save ? static_cast<Node*>(name) : nullptr);
}

void FileBrowserScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    // Taken away by other navigation: the request ends without a choice.
    if (IsOpen()) {
        // Taken out before the call, so IsOpen is already false if the callback asks. returnTo is
        // dropped because the navigation under way has its own target.
        std::function<void(const Platform::FileDialogResult&)> answer = std::move(done);
        done = nullptr;
        returnTo = nullptr;
        answer({Platform::FileDialogOutcome::Cancelled, {}, {}});
    }
}

void FileBrowserScreen::OnBack() {
    LANTERNFIG_TRACE();
    if (IsOpen()) {
        Finish({Platform::FileDialogOutcome::Cancelled, {}, {}});
    } else {
        Slide::OnBack();
    }
}

void FileBrowserScreen::Finish(Platform::FileDialogResult result) {
    std::function<void(const Platform::FileDialogResult&)> answer = std::move(done);
    // Must be empty before NextSlide below, which calls OnSlideOut on this screen while it is
    // current; that would otherwise answer a second time, with Cancelled. A moved-from function
    // may still hold something, hence the explicit null.
    done = nullptr;
    Slide* target = returnTo;
    returnTo = nullptr;
    if (model) {
        lastFolder = model->Folder();
    }
    if (answer) {
        answer(result);
    }
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && target) {
        slideshow->NextSlide(target, true);
    }
}

void FileBrowserScreen::Choose(const std::filesystem::path& path) {
    Finish({Platform::FileDialogOutcome::Chosen, path, {}});
}

// Saving passes three gates: the name must satisfy CheckName, SavePath must give a path, and
// replacing a file waits for the question's continuation. Stopping at one of them leaves the
// request open.
void FileBrowserScreen::Accept() {
    LANTERNFIG_TRACE();
    if (!model || !IsOpen()) {
        return;
    }
    if (mode == Mode::Open) {
        ActivateSelection();
        return;
    }
    std::string typed = name->Text();
    FileBrowserModel::NameProblem why = FileBrowserModel::CheckName(typed);
    if (why != FileBrowserModel::NameProblem::None) {
        problem->text = FileBrowserModel::Describe(why);
        problem->SetActive(true);
        return;
    }
    std::optional<std::filesystem::path> target = model->SavePath(typed);
    if (!target) {
        return;
    }
    if (model->WouldReplace(typed)) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            std::filesystem::path chosen = *target;
            slideshow->Question("\"" + chosen.filename().string() +
                                    "\" already exists in this folder. Do you want to replace it?",
                                [this, chosen] {
                                    // The continuation runs after this call has returned, and the
                                    // request may have ended by then.
                                    if (IsOpen()) {
                                        Choose(chosen);
                                    }
                                });
        }
        return;
    }
    Choose(*target);
}

void FileBrowserScreen::ActivateSelection() {
    LANTERNFIG_TRACE();
    if (!model || !IsOpen()) {
        return;
    }
    std::optional<std::size_t> selected = model->Selection();
    if (!selected) {
        return;
    }
    const FileBrowserModel::Entry entry = model->Entries()[*selected];
    if (mode == Mode::Save && !entry.folder) {
        // Saving over a listed file: its name, then the same question as a typed name.
        name->SetText(entry.name);
        // Accept calls this method only in Open mode and this branch calls Accept only in Save
        // mode, so the two cannot go round in circles.
        Accept();
        return;
    }
    FileBrowserModel::Activation activation = model->Activate();
    if (activation.kind == FileBrowserModel::Activation::Kind::ChoseFile) {
        Choose(activation.file);
        return;
    }
    Rebuild();
}

void FileBrowserScreen::GoUp() {
    LANTERNFIG_TRACE();
    if (model && model->Up()) {
        Rebuild();
    }
}

void FileBrowserScreen::GoHome() {
    LANTERNFIG_TRACE();
    if (model) {
        model->GoTo(FileBrowserModel::Home());
        Rebuild();
    }
}

void FileBrowserScreen::Select(std::size_t index) {
    if (!model || index >= model->Entries().size()) {
        return;
    }
    model->Select(index);
    const FileBrowserModel::Entry& entry = model->Entries()[index];
    if (mode == Mode::Save && !entry.folder) {
        name->SetText(entry.name);
    }
    ShowSelection();
}

void FileBrowserScreen::MoveSelection(int delta) {
    if (!model || model->Entries().empty()) {
        return;
    }
    // With nothing selected the first key press lands on row 0 whatever delta is, so PageDown does
    // not skip the first page.
    if (!model->Selection()) {
        model->Select(0);
    } else {
        model->MoveSelection(delta);
    }
    if (std::size_t i = *model->Selection();
        i < model->Entries().size() && mode == Mode::Save && !model->Entries()[i].folder) {
        name->SetText(model->Entries()[i].name);
    }
    ShowSelection();
}

int FileBrowserScreen::VisibleRows() const {
    // A view 800 high gives 800 / 108 = 7.4, so 7 rows. The minimum of 1 keeps PageUp and PageDown
    // moving while the view is very small or has no height.
    return std::max(1, static_cast<int>(std::floor(entries->size.y / (rowHeight + rowSpacing))));
}

// Redraws the listing from the model, which must exist. With 2500 entries it makes 2000 rows and
// the note says that 500 more are not shown.
void FileBrowserScreen::Rebuild() {
    const Theme& t = Widgets::ThemeOf(GetNode());
    const std::vector<FileBrowserModel::Entry>& list = model->Entries();
    std::size_t shown = std::min(list.size(), maxRows);
    // Rows are kept and reused: a folder change only relabels them.
    while (rows.size() < shown) {
        std::size_t index = rows.size();
        Button& row = entries->Content().Add<Button>("Entry " + std::to_string(index));
        row.size = {0, rowHeight};
        row.cornerRadius = t.smallCornerRadius;
        row.color = Color(0, 0, 0, 0);
        TextLabel& label = row.Add<TextLabel>("Label", "");
        label.stretch = {true, true, Padding(t.gap, t.gap + t.iconSize, 0, 0)};
        label.verticalAlign = VerticalAlign::Middle;
        label.fontSize = t.bodySize;
        label.color = t.text;
        Image& icon = row.Add<Image>("Icon");
        icon.anchor = {1, 0.5f};
        icon.pivot = {1, 0.5f};
        icon.localPosition = {-t.smallGap, 0};
        icon.size = {t.iconSize * 0.7f, t.iconSize * 0.7f};
        icon.icon = Icon::ChevronRight;
        icon.iconStroke = 6;
        icon.color = t.textMuted;
        // A click selects; a second click on the same row (a double click) opens it.
        row.onClick.Add([this, index] {
            if (model && clicked == index && model->Selection() == index) {
                clicked.reset();
                ActivateSelection();
            } else {
                Select(index);
                clicked = index;
            }
        });
        rows.push_back(&row);
    }
    // Runs over the rows made so far, not just those in use: going from 30 entries to 5 hides the
    // other 25.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool used = i < shown;
        rows[i]->SetActive(used);
        if (used) {
            rows[i]->Label()->text = list[i].folder ? list[i].name + "/" : list[i].name;
            rows[i]->Label()->color = list[i].folder ? t.text : t.text.Mix(t.accent, 0.25f);
            rows[i]->Child("Icon")->SetActive(list[i].folder);
        }
    }
    // Rows added above come after the note among the siblings, so it is moved to the end again.
    more->SetAsLastSibling();
    more->SetActive(list.size() > shown || list.empty());
    if (list.empty()) {
        more->text = model->Filter().Empty() ? "This folder is empty." : "No matching files in this folder.";
    } else if (list.size() > shown) {
        more->text = Vorlen::Utilities::NumberText::Compose("{0} more entries are not shown.",
                                                            static_cast<std::int64_t>(list.size() - shown));
    }
    folderLabel->text = model->Folder().string();
    // Accept writes name problems into the same label, so a redraw replaces or clears them.
    if (const std::optional<std::string>& why = model->Problem()) {
        problem->text = *why;
        problem->SetActive(true);
    } else {
        problem->SetActive(false);
    }
    if (model->Folder() != shownFolder) {
        shownFolder = model->Folder();
        entries->SetScrollOffset(0);
    }
    shownSelection.reset();
    // The rows may now stand for other entries, so the next click must only select.
    clicked.reset();
    ShowSelection();
}

void FileBrowserScreen::ShowSelection() {
    const Theme& t = Widgets::ThemeOf(GetNode());
    if (shownSelection && *shownSelection < rows.size()) {
        rows[*shownSelection]->color = Color(0, 0, 0, 0);
    }
    shownSelection = model ? model->Selection() : std::nullopt;
    // The model can select an entry past maxRows, such as 2100 of 2500; it has no row to highlight
    // or scroll to.
    if (!shownSelection || *shownSelection >= rows.size() || *shownSelection >= maxRows) {
        return;
    }
    rows[*shownSelection]->color = t.selection;
    // Keep the selected row in view.
    float top = entries->Content().layout.padding.top + static_cast<float>(*shownSelection) * (rowHeight + rowSpacing);
    float view = entries->size.y;
    float offset = entries->ScrollOffset();
    // Row 10 with 16 units of padding starts at 16 + 10 * 108 = 1096 and ends at 1200. In a view
    // of 800 at offset 0 that is too low, so the offset becomes 1200 - 800 + 16 = 416, which
    // leaves room for the bottom padding. A view without a height is not scrolled down.
    if (top < offset) {
        entries->SetScrollOffset(top);
    } else if (view > 0 && top + rowHeight > offset + view) {
        entries->SetScrollOffset(top + rowHeight - view + entries->Content().layout.padding.bottom);
    }
}

void FileBrowserScreen::Update() {
    Platform::Runtime& runtime = GetRuntime();
    if (!model || !IsOpen()) {
        return;
    }
    // While the name is being typed, Backspace belongs to the text and Enter saves; otherwise they
    // go to the parent folder and open the selection.
    bool editingName = mode == Mode::Save && runtime.EventSystem().CurrentSelected() == name;
    if (runtime.GetKeyDown(Platform::Key::Down)) {
        MoveSelection(1);
    }
    if (runtime.GetKeyDown(Platform::Key::Up)) {
        MoveSelection(-1);
    }
    if (runtime.GetKeyDown(Platform::Key::PageDown)) {
        MoveSelection(VisibleRows());
    }
    if (runtime.GetKeyDown(Platform::Key::PageUp)) {
        MoveSelection(-VisibleRows());
    }
    if (runtime.GetKeyDown(Platform::Key::Backspace) && !editingName) {
        GoUp();
    }
    if (runtime.GetKeyDown(Platform::Key::Return) || runtime.GetKeyDown(Platform::Key::KeypadEnter)) {
        Slideshow* slideshow = Slideshow::Instance();
        // A message over the browser takes Enter first, so the same press does not also accept or
        // open what is behind it.
        if (slideshow && slideshow->error && slideshow->error->IsShowing()) {
            slideshow->error->Hide();
        } else if (editingName) {
            Accept();
        } else {
            ActivateSelection();
        }
    }
}

void FileBrowserScreen::PrepareDemonstration() {
    // A folder of typical calibration files, made for the picture (and removed again, unless it was
    // there before: the picture shows the same path every time).
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::temp_directory_path(ignored) / "Lanternfig demonstration";
    std::filesystem::path folder = parent / "Calibrations";
    // Must be asked before the folders are created below; only a folder that was absent is marked
    // for the destructor to remove.
    if (!std::filesystem::exists(parent, ignored)) {
        demonstrationFolder = parent;
    }
    for (const char* sub : {"Measurements", "Microphones"}) {
        std::filesystem::create_directories(folder / sub, ignored);
    }
    for (const char* file : {"UMIK-1 7001234.txt", "UMIK-1 7001234_90deg.txt", "ACM-1.frd", "Room notes.txt"}) {
        std::ofstream(folder / file) << "20 0.5\n";
    }
    Platform::FileFilter filter;
    filter.name = "Calibration files";
    filter.mimeTypes = {"text/plain", "text/frd"};
    lastFolder = folder;
    // A running request keeps its model and listing. Without one the model is set but done stays
    // empty, so the keys handled in Update and the Accept button do nothing in the demonstration.
    if (!IsOpen()) {
        model = std::make_unique<FileBrowserModel>(folder, filter);
        SetTitle("Load a Calibration File");
        shownFolder.clear();
        Rebuild();
        model->Select(2);
        ShowSelection();
    }
}

} // namespace Lanternfig::UI::Subscreens
