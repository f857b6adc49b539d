#pragma once
// The share sheet of a desktop: what the application hands to the phone's share sheet (an export
// archive, backup.lfm, traces.zip, the picture of the graph) is offered here. "Save as…" copies
// the file to a place chosen in the save dialog (the desktop's, or the in-app browser where there
// is none), "Open folder" shows the folder holding it in the desktop's file manager, and the full
// path is shown, with a button that copies it to the clipboard. The panel lies above the screens
// like the message dialog, so the screen below is neither left nor entered again.
//
// It shows itself for every item the desktop share service is given (DesktopShareService::
// Requested); with any other share service (a test's recorder) it stays hidden.
//
// Node paths: "SharePanel" (the backdrop), "SharePanel/Box/FileName", ".../Details", ".../Path",
// ".../Status", "SharePanel//SaveAs", "SharePanel//OpenFolder", "SharePanel//CopyPath",
// "SharePanel//Close".
#include "Platform/IShareService.h"
#include "Platform/UI/Behaviour.h"

#include <memory>
#include <optional>
#include <string>

namespace Platform {
class DesktopShareService;
}
namespace Platform::UI {
class Button;
class TextLabel;
}

namespace Lanternfig::UI {

class SharePanel : public Platform::UI::Behaviour {
public:
    explicit SharePanel(Platform::UI::Node& node);
    ~SharePanel() override;
    // Builds the panel's nodes under `parent` (named "SharePanel") with the component, hidden.
    static SharePanel& Create(Platform::UI::Node& parent);

    Platform::UI::TextLabel* fileName = nullptr;
    Platform::UI::TextLabel* details = nullptr;
    Platform::UI::TextLabel* path = nullptr;
    Platform::UI::TextLabel* status = nullptr;
    Platform::UI::Button* saveAs = nullptr;
    Platform::UI::Button* openFolder = nullptr;
    Platform::UI::Button* copyPath = nullptr;
    Platform::UI::Button* close = nullptr;

    // Listens to the service's shared items (null: none).
    void Attach(std::shared_ptr<Platform::DesktopShareService> service);
    const std::shared_ptr<Platform::DesktopShareService>& Service() const { return service; }

    void Show(const Platform::SharedItem& item);
    // Closes the panel; the service forgets the item.
    void Hide();
    bool IsShowing() const;
    const std::optional<Platform::SharedItem>& Item() const { return item; }

    void OnSaveAs();
    void OnOpenFolder();
    void OnCopyPath();

    // A shared export archive, for a screenshot (the file need not exist).
    void PrepareDemonstration();

    // "ZIP archive, 12.4 kB" for the file; the kind by the file's extension.
    static std::string Describe(const std::filesystem::path& file);

private:
    void SetStatus(const std::string& text, bool problem);

    std::shared_ptr<Platform::DesktopShareService> service;
    std::size_t requestedToken = 0;
    std::optional<Platform::SharedItem> item;
    // Cleared when the panel goes, so late answers of the dialog or the opener find nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace Lanternfig::UI
