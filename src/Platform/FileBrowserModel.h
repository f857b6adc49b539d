#pragma once
// The in-app file browser without its drawing: where it is, what it lists, what is selected, and
// whether a typed name may be saved. The browser screen is a view over it and forwards the keys
// (up/down move the selection, Enter activates, Backspace goes up) and clicks to it.
//
// A listing holds the folders first, then the files that pass the filter, each group sorted by
// name ignoring case; hidden entries (names starting with ".") only when asked for. A folder that
// cannot be listed leaves the browser where it was, with Problem() saying why.
#include "Platform/FileFilter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class FileBrowserModel {
public:
    struct Entry {
        std::string name;
        bool folder = false;

        bool operator==(const Entry&) const = default;
    };

    // Why a typed name cannot be saved.
    enum class NameProblem {
        None,
        Empty,
        // "/" or "\": the name would place the file in another folder.
        PathSeparator,
        // "." or "..": the name would be a folder, not a file in it.
        ParentReference,
        // NUL or another control character.
        InvalidCharacter,
    };

    // Starts in `folder` (the user's home when it cannot be listed, then "/").
    explicit FileBrowserModel(std::filesystem::path folder, FileFilter filter = {});

    const std::filesystem::path& Folder() const { return folder; }
    const std::vector<Entry>& Entries() const { return entries; }
    // Why the last navigation or listing failed; none after one that worked.
    const std::optional<std::string>& Problem() const { return problem; }

    const FileFilter& Filter() const { return filter; }
    void SetFilter(FileFilter filter);
    bool ShowHidden() const { return showHidden; }
    void SetShowHidden(bool show);

    // Into the listed folder `name`; false (and Problem()) when it is no listed folder or cannot be
    // listed.
    bool Enter(std::string_view name);
    // To the parent folder, selecting the folder it came from; false at the root.
    bool Up();
    // To any folder (a typed or remembered path); false when it cannot be listed.
    bool GoTo(const std::filesystem::path& folder);
    // Lists the current folder again (after a file was written, say).
    void Refresh();

    // The selected entry's index; none in an empty folder.
    std::optional<std::size_t> Selection() const { return selection; }
    void Select(std::size_t index);
    // Moves the selection by `delta` entries, stopping at both ends.
    void MoveSelection(int delta);

    struct Activation {
        enum class Kind { Nothing, EnteredFolder, ChoseFile } kind = Kind::Nothing;
        // The chosen file's full path.
        std::filesystem::path file;
    };
    // What Enter (or a double click) on the selected entry does: a folder is entered, a file is
    // chosen.
    Activation Activate();

    // Whether `name`, typed in the save field, may be a file name in the current folder.
    static NameProblem CheckName(std::string_view name);
    // An English sentence for the problem, for a screen that has no text of its own for it.
    static std::string Describe(NameProblem problem);
    // Where a save under `name` writes: the current folder and the name, with the filter's
    // extension added when the filter has exactly one and the name does not end with it; none when
    // CheckName finds a problem.
    std::optional<std::filesystem::path> SavePath(std::string_view name) const;
    // Whether saving under `name` would replace an existing file (the screen asks first).
    bool WouldReplace(std::string_view name) const;

    // The user's home folder ($HOME), or "/" without one.
    static std::filesystem::path Home();

private:
    // Lists `candidate`; on success it becomes the current folder.
    bool Load(const std::filesystem::path& candidate, std::optional<std::string> select = std::nullopt);

    std::filesystem::path folder;
    FileFilter filter;
    bool showHidden = false;
    std::vector<Entry> entries;
    std::optional<std::size_t> selection;
    std::optional<std::string> problem;
};

} // namespace Platform
