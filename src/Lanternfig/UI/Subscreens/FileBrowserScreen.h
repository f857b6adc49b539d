#pragma once
// The application's own file browser: the file picker and save dialog where the desktop has no
// file chooser portal (FileBrowserDialog puts it behind the platform's dialog). A view over
// Platform::FileBrowserModel: the current folder, its folders and the files that pass the filter,
// a name field when saving.
//
// Keyboard: Up and Down (PageUp, PageDown) move the selection, Enter opens the selected folder or
// chooses the selected file (in the name field: saves), Backspace goes to the parent folder (when
// the name field is not being edited), Escape cancels. With the pointer: a click selects, a second
// click on the same entry opens it.
//
// The screen slides in over the screen that asked and slides back to it when the user has chosen
// or cancelled; the answer reaches the asker at the dialog's next Poll().
//
// Node paths: "FileBrowserScreen//Folder" (the current folder), "//Up", "//Home", "//Entries"
// (the scroll view; rows "Entry 0", "Entry 1", ...), "//Problem", "//Name" (save only),
// "//Accept", "//Back".
#include "Lanternfig/UI/Slide.h"
#include "Platform/FileBrowserModel.h"
#include "Platform/IFileDialog.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::UI {
class Button;
class InputField;
class Panel;
class ScrollView;
class TextLabel;
} // namespace Platform::UI

namespace Lanternfig::UI::Subscreens {

class FileBrowserDialog;

class FileBrowserScreen : public Slide {
public:
    explicit FileBrowserScreen(Platform::UI::Node& node);
    ~FileBrowserScreen() override;

    // Rows shown at most; a larger folder shows the first ones and says how many more there are.
    static constexpr std::size_t maxRows = 2000;

    enum class Mode { Open, Save };

    // The dialog that asks this screen (for Platform::Services or a FileDialogWithFallback).
    std::shared_ptr<FileBrowserDialog> Dialog() const { return dialog; }

    // Shows the browser for one request, over the current screen; `done` gets the answer (on the
    // frame loop, from this call's Finish). Frame loop only.
    void Open(Mode mode, const std::string& title, const std::string& acceptLabel, const Platform::FileFilter& filter,
              const std::string& proposedName, const std::optional<std::filesystem::path>& folder,
              std::function<void(const Platform::FileDialogResult&)> done);
    bool IsOpen() const { return static_cast<bool>(done); }
    const Platform::FileBrowserModel& Model() const { return *model; }

    // The actions of the controls.
    void Accept();
    void GoUp();
    void GoHome();
    void Select(std::size_t index);
    // Enter on the selection: a folder is entered, a file chosen (saving: its name is taken).
    void ActivateSelection();

    // Cancels the request.
    void OnBack() override;
    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;

    Platform::UI::TextLabel* folderLabel;
    Platform::UI::Button* up;
    Platform::UI::Button* home;
    Platform::UI::ScrollView* entries;
    Platform::UI::TextLabel* problem;
    Platform::UI::Panel* namePanel;
    Platform::UI::InputField* name;
    Platform::UI::Button* accept;
    Platform::UI::Button* back;
    Platform::UI::TextLabel* title;

private:
    void SetTitle(const std::string& heading);
    void Finish(Platform::FileDialogResult result);
    void Choose(const std::filesystem::path& path);
    void Rebuild();
    void ShowSelection();
    void MoveSelection(int delta);
    int VisibleRows() const;

    std::shared_ptr<FileBrowserDialog> dialog;
    std::unique_ptr<Platform::FileBrowserModel> model;
    Mode mode = Mode::Open;
    std::function<void(const Platform::FileDialogResult&)> done;
    Slide* returnTo = nullptr;
    std::optional<std::filesystem::path> lastFolder;
    std::vector<Platform::UI::Button*> rows;
    Platform::UI::TextLabel* more = nullptr;
    std::optional<std::size_t> shownSelection;
    // The row clicked last, while the listing stays.
    std::optional<std::size_t> clicked;
    std::filesystem::path shownFolder;
    // The folder made for a screenshot, removed with the screen.
    std::optional<std::filesystem::path> demonstrationFolder;
};

} // namespace Lanternfig::UI::Subscreens
