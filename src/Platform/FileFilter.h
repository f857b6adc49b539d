#pragma once
// Which files a file dialog offers. The desktop's chooser filters by MIME type and by name
// pattern; the in-app browser knows names only, so the MIME types the application asks for are
// mapped to their extensions here (a type it does not know, or "application/octet-stream", which
// any file is, lets every file through rather than none).
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct FileFilter {
    // Shown by the desktop's chooser beside the filter ("Calibration files").
    std::string name;
    std::vector<std::string> mimeTypes;
    // Without the dot, any case: "txt", "frd", "tar.gz".
    std::vector<std::string> extensions;

    bool Empty() const { return mimeTypes.empty() && extensions.empty(); }
    // `extensions` and the extensions of the known MIME types, lower case, without repeats; empty
    // when every file passes.
    std::vector<std::string> AllowedExtensions() const;
    // Whether a MIME type of the filter is one every file has ("application/octet-stream").
    bool AcceptsAnyFile() const;
    // Whether a file of this name passes (by its name only, case-insensitively).
    bool Matches(std::string_view fileName) const;

    // The extensions of a MIME type this system hands to dialogs ("text/plain" -> "txt"); empty for
    // a type without a fixed extension or one that is not known.
    static std::vector<std::string> ExtensionsOf(std::string_view mimeType);
    // The filter of one extension, as the save dialog uses it ("zip" -> "*.zip"); the extension of
    // a file name is what follows its last "." (none for "name" or ".hidden").
    static FileFilter ForFileName(std::string_view fileName);
};

} // namespace Platform
