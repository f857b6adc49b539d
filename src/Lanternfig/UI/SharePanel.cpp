/*
 * Shows a shared file in an overlay and lets the user save, locate or copy its path. Attach
 * subscribes to the service; each request reaches Show, which keeps the item and fills the labels.
 * The button handlers then work on that kept item and report through SetStatus, until Hide drops
 * it and dismisses it at the service. Callbacks handed to the service hold a weak reference to a
 * liveness flag, since they may run after the panel has gone. Panels must come from Create,
 * because the constructor alone leaves the label and button pointers null.
 */
#include "Lanternfig/UI/SharePanel.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/DesktopShareService.h"
#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Utilities/NumberText.h"

#include <system_error>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;
namespace fs = std::filesystem;
namespace NumberText = Vorlen::Utilities::NumberText;

SharePanel::SharePanel(Node& node) : Behaviour(node) {}

// The flag is cleared first, so a callback arriving during teardown already sees a dead panel.
// Attaching null then removes the subscription and releases the service.
SharePanel::~SharePanel() {
    *alive = false;
    Attach(nullptr);
}

SharePanel& SharePanel::Create(Node& parent) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& backdrop = Widgets::Backdrop(parent, "SharePanel");
    Panel& box = Widgets::OverlayBox(backdrop, 960, t.gap);

    // The component sits on the backdrop, so switching its own node on or off in Show and Hide
    // covers the box and all its buttons.
    SharePanel& panel = backdrop.AddComponent<SharePanel>();
    TextLabel& title = Widgets::Label(box, "Title", "Share", TextStyle::Title);
    title.align = TextAlign::Center;
    panel.fileName = &Widgets::Label(box, "FileName", "", TextStyle::Heading);
    panel.details = &Widgets::Label(box, "Details", "", TextStyle::Muted);
    Panel& pathBox = Widgets::Card(box, "PathBox");
    pathBox.color = t.background;
    pathBox.layout.padding = Padding(t.gap);
    pathBox.layout.spacing = t.smallGap / 2;
    TextLabel& where = Widgets::Label(pathBox, "Where", "Full path", TextStyle::Caption);
    where.color = t.textMuted;
    panel.path = &Widgets::Label(pathBox, "Path", "", TextStyle::Body);
    panel.path->fontSize = t.captionSize;
    panel.status = &Widgets::Label(box, "Status", "", TextStyle::Body);
    panel.status->SetActive(false);

    Panel& first = Widgets::Row(box, "Actions", t.smallGap);
    panel.openFolder = &Widgets::Button(first, "OpenFolder", "Open folder");
    panel.openFolder->layoutElement.flexible = 1;
    panel.saveAs = &Widgets::PrimaryButton(first, "SaveAs", "Save as\u2026");
    panel.saveAs->layoutElement.flexible = 1;
    Panel& second = Widgets::Row(box, "More", t.smallGap);
    panel.copyPath = &Widgets::Button(second, "CopyPath", "Copy path");
    panel.copyPath->layoutElement.flexible = 1;
    panel.close = &Widgets::Button(second, "Close", "Done");
    panel.close->layoutElement.flexible = 1;

    panel.saveAs->onClick.Add([&panel] { panel.OnSaveAs(); });
    panel.openFolder->onClick.Add([&panel] { panel.OnOpenFolder(); });
    panel.copyPath->onClick.Add([&panel] { panel.OnCopyPath(); });
    panel.close->onClick.Add([&panel] { panel.Hide(); });
    backdrop.SetActive(false);
    return panel;
}

void SharePanel::Attach(std::shared_ptr<Platform::DesktopShareService> newService) {
    // The token belongs to the old service's event, so it must be removed before the pointer is
    // replaced. Token 0 stands for no subscription. Attaching the same service twice therefore
    // still leaves a single handler.
    if (service && requestedToken) {
        service->Requested.Remove(requestedToken);
    }
    service = std::move(newService);
    requestedToken = 0;
    if (service) {
        // A weak pointer is captured so that the handler kept by the service does not prolong the
        // flag's life.
        std::weak_ptr<bool> living = alive;
        requestedToken = service->Requested.Add([this, living](const Platform::SharedItem& shared) {
            if (auto on = living.lock(); on && *on) {
                Show(shared);
            }
        });
    }
}

// Lower-cases the extension first, so "A.ZIP" and "a.zip" give the same kind; an unlisted
// extension gives "File". The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string SharePanel::Describe(const fs::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string kind = extension == ".zip"   ? "ZIP archive"
                       : extension == ".lfm" ? Language::Locale::Active().LFM()
                       : extension == ".png" ? "PNG picture"
                                             : "File";
    std::error_code error;
    // The error-code overload does not throw: a missing or unreadable file yields the kind alone,
    // without a size.
    std::uintmax_t bytes = fs::file_size(file, error);
    if (error) {
        return kind;
    }
    std::string size;
    // Units are decimal: 999 gives "999 bytes", 12400 is divided by 1000 to give "12.4 kB", and
    // 2500000 gives "2.5 MB".
    if (bytes < 1000) {
        size = NumberText::Format(static_cast<std::int64_t>(bytes)) + " bytes";
    } else if (bytes < 1000 * 1000) {
        size = NumberText::Format(static_cast<double>(bytes) / 1000, "0.0") + " kB";
    } else {
        size = NumberText::Format(static_cast<double>(bytes) / 1e6, "0.0") + " MB";
    }
    return kind + ", " + size;
}

// A request that arrives while the panel is open replaces the kept item and clears the status left
// by the previous one.
void SharePanel::Show(const Platform::SharedItem& shared) {
    LANTERNFIG_TRACE(shared.file);
    item = shared;
    fileName->text = shared.file.filename().string();
    details->text = Describe(shared.file);
    path->text = Platform::DesktopShareService::FullPath(shared);
    SetStatus("", false);
    GetNode().SetAsLastSibling();
    GetNode().SetActive(true);
}

// Dropping the item turns the three action handlers into no-ops until the next Show.
void SharePanel::Hide() {
    LANTERNFIG_TRACE();
    GetNode().SetActive(false);
    item.reset();
    if (service) {
        service->Dismiss();
    }
}

// Also false when the panel itself is active but one of its parents is not.
bool SharePanel::IsShowing() const {
    return GetNode().ActiveInHierarchy();
}

// An empty text hides the status line, which is how Show resets it.
void SharePanel::SetStatus(const std::string& text, bool problem) {
    const Theme& t = Widgets::ThemeOf(GetNode());
    status->text = text;
    status->color = problem ? t.danger : t.accent;
    status->SetActive(!text.empty());
}

void SharePanel::OnSaveAs() {
    LANTERNFIG_TRACE();
    if (!item || !service) {
        return;
    }
    std::weak_ptr<bool> living = alive;
    service->SaveAs(*item, [this, living](const Platform::DesktopShareService::Outcome& outcome) {
        auto on = living.lock();
        if (!on || !*on) {
            return;
        }
        using Kind = Platform::DesktopShareService::Outcome::Kind;
        // An outcome that is neither done nor failed leaves the status line as it was.
        if (outcome.kind == Kind::Done) {
            SetStatus(NumberText::Compose(Language::Locale::Active().SavedTo(), outcome.path.string()), false);
        } else if (outcome.kind == Kind::Failed) {
            SetStatus(outcome.message, true);
        }
    });
}

void SharePanel::OnOpenFolder() {
    LANTERNFIG_TRACE();
    if (!item || !service) {
        return;
    }
    std::weak_ptr<bool> living = alive;
    service->OpenContainingFolder(*item, [this, living](const Platform::DesktopShareService::Outcome& outcome) {
        auto on = living.lock();
        if (!on || !*on) {
            return;
        }
        // Unlike saving, every outcome other than done counts as a problem here, with a general
        // sentence when the service gives no message.
        if (outcome.kind != Platform::DesktopShareService::Outcome::Kind::Done) {
            SetStatus(outcome.message.empty() ? "The folder could not be opened." : outcome.message, true);
        } else {
            SetStatus("The folder is open in the file manager.", false);
        }
    });
}

void SharePanel::OnCopyPath() {
    LANTERNFIG_TRACE();
    // Only the item is needed; the path comes from a static function, so this works without a
    // service.
    if (!item) {
        return;
    }
    GetRuntime().CopyText(Platform::DesktopShareService::FullPath(*item));
    SetStatus("The path is on the clipboard.", false);
}

void SharePanel::PrepareDemonstration() {
    Show({fs::path("/home/you/.local/share/lanternfig/Living room.zip"), "application/zip"});
    // Set after Show, which would otherwise leave the text from Describe: just "ZIP archive" when
    // the sample file does not exist.
    details->text = "ZIP archive, 24.6 kB";
}

} // namespace Lanternfig::UI
