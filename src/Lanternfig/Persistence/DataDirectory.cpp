/*
 * Chooses the data folder by falling through a fixed order: the override set in code, the
 * environment variables, then a folder under the working directory. The choice is made again on
 * every request, and asking for a file also creates the folder.
 */
#include "Lanternfig/Persistence/DataDirectory.h"

#include <cstdlib>
#include <mutex>

namespace Lanternfig::Persistence {

namespace {

std::mutex overrideMutex;
std::optional<std::filesystem::path> overridden;

std::filesystem::path Resolve() {
    {
        // The lock covers just the copy of the override, which SetOverride may replace from
        // another thread.
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (overridden) {
            return *overridden;
        }
    }
    // A variable set to an empty string counts as unset, here and below.
    if (const char* setting = std::getenv("LANTERNFIG_DATA_DIR"); setting && *setting) {
        return setting;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "lanternfig";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "lanternfig";
    }
    return std::filesystem::current_path() / "lanternfig-data";
}

} // namespace

std::filesystem::path DataDirectory::Path() {
    std::filesystem::path path = Resolve();
    std::error_code ignored;
    // A failure to create the folder is dropped; the caller meets it when using the returned path.
    std::filesystem::create_directories(path, ignored);
    return path;
}

std::filesystem::path DataDirectory::File(const std::filesystem::path& name) {
    return Path() / name;
}

void DataDirectory::SetOverride(std::optional<std::filesystem::path> path) {
    std::lock_guard<std::mutex> lock(overrideMutex);
    overridden = std::move(path);
}

} // namespace Lanternfig::Persistence
