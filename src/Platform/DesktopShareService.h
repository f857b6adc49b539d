#pragma once
// The share sheet of a desktop. A shared file becomes the pending item of the share panel (a
// screen that listens to Requested) which offers three things:
// - "Save as...": the save dialog, proposing the file's own name in a filter of its extension,
//   then a copy of the file to the chosen place, written atomically (the chosen file is either
//   left as it was or holds the whole copy);
// - "Open folder": the folder holding the file, in the desktop's file manager;
// - the file's full path, shown so it can be copied.
// The file itself stays where the application put it.
#include "Platform/IDesktopOpener.h"
#include "Platform/IFileDialog.h"
#include "Platform/IShareService.h"
#include "Vorlen/Utilities/Event.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Platform {

class DesktopShareService : public IShareService {
public:
    struct Outcome {
        enum class Kind { Done, Cancelled, Failed } kind = Kind::Failed;
        // Where the copy went (save-as) or the folder opened.
        std::filesystem::path path;
        // Why it failed, in a sentence for the user.
        std::string message;
    };
    using Callback = std::function<void(const Outcome&)>;

    DesktopShareService(std::shared_ptr<IFileDialog> dialog, std::shared_ptr<IDesktopOpener> opener);

    // Makes the item the pending one (replacing an earlier one) and raises Requested.
    void Share(const SharedItem& item) override;
    // Raised on the frame loop for every shared item; the share panel shows itself.
    Vorlen::Utilities::Event<const SharedItem&> Requested;

    std::optional<SharedItem> Pending() const;
    // The panel was closed.
    void Dismiss();

    void SaveAs(const SharedItem& item, Callback done);
    void OpenContainingFolder(const SharedItem& item, Callback done);
    // The absolute path of the shared file, as text to copy.
    static std::string FullPath(const SharedItem& item);

    // Polls the dialog and the opener; call it every frame.
    void Poll();

private:
    std::shared_ptr<IFileDialog> dialog;
    std::shared_ptr<IDesktopOpener> opener;
    mutable std::mutex mutex;
    std::optional<SharedItem> pending;
};

} // namespace Platform
