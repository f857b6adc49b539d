#include "Platform/FileFilter.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Platform {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The types the application's pickers and shares use. "text/frd" is no registered type: the
// calibration picker asks for it, and the desktop knows such files by their name only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> knownTypes{{
    {"text/plain", "txt"},
    {"text/frd", "frd"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"image/png", "png"},
    {"text/csv", "csv"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"application/x-yaml", "yml"},
}};

// Types that every file is.
bool MatchesAnything(std::string_view mimeType) {
    return mimeType == "application/octet-stream" || mimeType == "*/*" || mimeType == "*";
}

} // namespace

std::vector<std::string> FileFilter::ExtensionsOf(std::string_view mimeType) {
    std::vector<std::string> result;
    std::string type = Lower(mimeType);
    for (const auto& [known, extension] : knownTypes) {
        if (known == type) {
            result.emplace_back(extension);
        }
    }
    return result;
}

std::vector<std::string> FileFilter::AllowedExtensions() const {
    std::vector<std::string> result;
    auto add = [&result](std::string_view extension) {
        std::string lower = Lower(extension);
        while (!lower.empty() && lower.front() == '.') {
            lower.erase(lower.begin());
        }
        if (!lower.empty() && std::find(result.begin(), result.end(), lower) == result.end()) {
            result.push_back(std::move(lower));
        }
    };
    for (const std::string& extension : extensions) {
        add(extension);
    }
    bool unknownType = false;
    for (const std::string& type : mimeTypes) {
        if (MatchesAnything(type)) {
            return {};
        }
        std::vector<std::string> known = ExtensionsOf(type);
        unknownType = unknownType || known.empty();
        for (const std::string& extension : known) {
            add(extension);
        }
    }
    // A type that cannot be told by name: hiding every file would leave the user nothing to pick.
    if (unknownType && extensions.empty()) {
        return {};
    }
    return result;
}

bool FileFilter::AcceptsAnyFile() const {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [](const std::string& type) { return MatchesAnything(type); });
}

bool FileFilter::Matches(std::string_view fileName) const {
    std::vector<std::string> allowed = AllowedExtensions();
    if (allowed.empty()) {
        return true;
    }
    std::string name = Lower(fileName);
    for (const std::string& extension : allowed) {
        // The name must have something before the dot: ".txt" is a hidden file without extension.
        if (name.size() > extension.size() + 1 && name.ends_with(extension) && name[name.size() - extension.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

FileFilter FileFilter::ForFileName(std::string_view fileName) {
    FileFilter filter;
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) {
        return filter;
    }
    std::string extension(fileName.substr(dot + 1));
    filter.name = "*." + extension;
    filter.extensions.push_back(std::move(extension));
    return filter;
}

} // namespace Platform
