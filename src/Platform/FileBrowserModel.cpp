/*
 * Lists one folder at a time and tracks the selection in it, and turns typed names into save
 * paths. Navigation goes through Load, which replaces folder, entries and selection together once
 * a listing is complete. The selection is an index into the entries, so whatever changes the
 * entries must reset it too. The name functions are separate from navigation: SavePath relies on
 * CheckName, and WouldReplace on SavePath.
 */
#include "Platform/FileBrowserModel.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change; the bytes of multi-byte UTF-8 characters pass through, and the result
// does not depend on the locale.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive for ASCII letters; names equal but for case keep a fixed order by their bytes.
bool NameBefore(const std::string& a, const std::string& b) {
    // std::sort needs a strict, consistent order, so the byte comparison applies only when neither
    // name comes first after folding. "B.txt" and "b.txt" fold alike, and "B" (0x42) then precedes
    // "b" (0x62), while "a.txt" comes before both.
    auto folded = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                               [](char x, char y) { return Fold(x) < Fold(y); });
    if (folded) {
        return true;
    }
    auto reverse = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                [](char x, char y) { return Fold(x) < Fold(y); });
    return !reverse && a < b;
}

// An absolute path without "." and ".." parts, so Up() is the parent folder as the user sees it.
fs::path Normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    return absolute.lexically_normal();
}

// Normalising keeps a final slash, and the parent of "/home/u/" is "/home/u", so Up() would appear
// to stay in place. Dropping the slash avoids that and gives the folder a file name to reselect;
// the root is left as it is.
fs::path WithoutTrailingSeparator(fs::path path) {
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

} // namespace

FileBrowserModel::FileBrowserModel(fs::path start, FileFilter filter_) : filter(std::move(filter_)) {
    if (Load(start)) {
        return;
    }
    // Saved because the fallback loads overwrite or clear `problem`. The user should still learn
    // why the requested folder was not opened, even when the home folder is shown instead.
    std::optional<std::string> first = problem;
    if (!Load(Home()) && !Load("/")) {
        // Nothing could be listed, so the browser stays empty but still has an absolute folder for
        // SavePath and Refresh to work from.
        folder = WithoutTrailingSeparator(Normal(start));
    }
    problem = first;
}

void FileBrowserModel::SetFilter(FileFilter replacement) {
    filter = std::move(replacement);
    // The selected entry stays selected if it passes the new filter; otherwise the selection falls
    // back to the first entry.
    Refresh();
}

void FileBrowserModel::SetShowHidden(bool show) {
    if (show != showHidden) {
        showHidden = show;
        Refresh();
    }
}

// Collects everything in local variables and commits at the end, so a return of false has changed
// nothing but `problem`.
bool FileBrowserModel::Load(const fs::path& candidate, std::optional<std::string> select) {
    // Refresh passes `folder` itself as the candidate, so the target has to be a separate path
    // before `folder` is assigned.
    fs::path target = WithoutTrailingSeparator(Normal(candidate));
    std::error_code error;
    fs::directory_iterator it(target, error);
    if (error) {
        problem = "Cannot open the folder " + target.string() + ": " + error.message();
        return false;
    }
    std::vector<Entry> folders;
    std::vector<Entry> files;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            problem = "Cannot list the folder " + target.string() + ": " + error.message();
            return false;
        }
        std::string name = it->path().filename().string();
        if (!showHidden && name.starts_with(".")) {
            continue;
        }
        // Follows links, so a link to a folder is entered like one; a broken link is no entry.
        std::error_code statusError;
        fs::file_status status = it->status(statusError);
        if (statusError || !fs::exists(status)) {
            continue;
        }
        // The filter applies to files only; folders stay listed so the user can go through them to
        // matching files.
        if (fs::is_directory(status)) {
            folders.push_back({std::move(name), true});
        } else if (filter.Matches(name)) {
            files.push_back({std::move(name), false});
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));

    folder = std::move(target);
    entries = std::move(folders);
    problem.reset();
    selection.reset();
    // The first entry is the default, and it remains selected when the name asked for is not in
    // the new listing.
    if (!entries.empty()) {
        selection = 0;
    }
    if (select) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == *select) {
                selection = i;
                break;
            }
        }
    }
    return true;
}

void FileBrowserModel::Refresh() {
    std::optional<std::string> selected;
    if (selection) {
        // Remembered by name, since the index may point to a different entry after files have come
        // or gone.
        selected = entries[*selection].name;
    }
    if (!Load(folder, selected)) {
        // The folder went away (or lost its permissions) while shown: nothing in it can be
        // picked any more.
        entries.clear();
        selection.reset();
    }
}

bool FileBrowserModel::Enter(std::string_view name) {
    // Only listed folders are accepted, so a hidden one is refused while hidden entries are off.
    // So is "..", which directory iteration does not report; Up() is the way to the parent.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.folder && e.name == name; });
    if (found == entries.end()) {
        problem = "There is no folder \"" + std::string(name) + "\" here.";
        return false;
    }
    return Load(folder / found->name);
}

bool FileBrowserModel::Up() {
    // The root is its own parent, so without this test Up() would list it again and report
    // success.
    if (folder == folder.root_path() || !folder.has_parent_path()) {
        return false;
    }
    // From /home/u/docs this lists /home/u with "docs" selected. If "docs" is not listed there,
    // the first entry is selected.
    return Load(folder.parent_path(), folder.filename().string());
}

bool FileBrowserModel::GoTo(const fs::path& target) {
    return Load(target);
}

void FileBrowserModel::Select(std::size_t index) {
    // An index outside the listing is ignored and the old selection kept.
    if (index < entries.size()) {
        selection = index;
    }
}

void FileBrowserModel::MoveSelection(int delta) {
    if (entries.empty()) {
        return;
    }
    // Signed arithmetic, because a negative step on an unsigned index would wrap round. With five
    // entries and index 1, a delta of -3 gives -2 and is clamped to 0; +10 gives 11 and is clamped
    // to 4.
    long long current = selection ? static_cast<long long>(*selection) : 0;
    long long last = static_cast<long long>(entries.size()) - 1;
    selection = static_cast<std::size_t>(std::clamp(current + delta, 0LL, last));
}

FileBrowserModel::Activation FileBrowserModel::Activate() {
    if (!selection) {
        return {};
    }
    // A copy, because Load replaces the entries while a folder is being entered.
    const Entry entry = entries[*selection];
    if (entry.folder) {
        if (Load(folder / entry.name)) {
            return {Activation::Kind::EnteredFolder, {}};
        }
        // Reported as Nothing, with Problem() telling why the folder could not be entered.
        return {};
    }
    return {Activation::Kind::ChoseFile, folder / entry.name};
}

// The first problem found in this order is the one reported, so a name with both a slash and a
// control character gives PathSeparator.
FileBrowserModel::NameProblem FileBrowserModel::CheckName(std::string_view name) {
    // Also true for an empty string; a name of only spaces and tabs counts as empty.
    if (name.find_first_not_of(" \t") == std::string_view::npos) {
        return NameProblem::Empty;
    }
    if (name == "." || name == "..") {
        return NameProblem::ParentReference;
    }
    for (char c : name) {
        if (c == '/' || c == '\\') {
            return NameProblem::PathSeparator;
        }
    }
    for (char c : name) {
        // Without the cast, bytes of UTF-8 characters could be negative where char is signed and
        // be refused as control characters: 0xC3 would compare as -61 instead of 195.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return NameProblem::InvalidCharacter;
        }
    }
    return NameProblem::None;
}

std::string FileBrowserModel::Describe(NameProblem problem) {
    switch (problem) {
    case NameProblem::None:
        return "";
    case NameProblem::Empty:
        return "Please enter a file name.";
    case NameProblem::PathSeparator:
        return "A file name cannot contain \"/\" or \"\\\".";
    case NameProblem::ParentReference:
        return "\".\" and \"..\" are not file names.";
    case NameProblem::InvalidCharacter:
        return "A file name cannot contain control characters.";
    }
    return "";
}

std::optional<fs::path> FileBrowserModel::SavePath(std::string_view name) const {
    if (CheckName(name) != NameProblem::None) {
        return std::nullopt;
    }
    std::string fileName(name);
    std::vector<std::string> allowed = filter.AllowedExtensions();
    // With several allowed extensions there is no telling which one was meant, so the name stays
    // as typed. With just "zip", "photo" becomes "photo.zip", and a name that already matches is
    // unchanged.
    if (allowed.size() == 1 && !filter.Matches(fileName)) {
        fileName += "." + allowed.front();
        // "x." would become "x..zip": the typed dot was meant as the extension's.
        if (name.ends_with(".")) {
            fileName = std::string(name) + allowed.front();
        }
    }
    return folder / fileName;
}

bool FileBrowserModel::WouldReplace(std::string_view name) const {
    // Asks about the path SavePath would write, so typing "photo" checks for "photo.zip" when that
    // extension would be added. A name that cannot be saved replaces nothing.
    std::optional<fs::path> path = SavePath(name);
    std::error_code error;
    return path && fs::exists(*path, error);
}

fs::path FileBrowserModel::Home() {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like a missing one.
    if (home && *home) {
        return home;
    }
    return "/";
}

} // namespace Platform
