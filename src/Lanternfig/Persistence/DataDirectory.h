#pragma once
// The application's persistent data directory: $XDG_DATA_HOME/lanternfig, by default
// ~/.local/share/lanternfig. One setting overrides it (LANTERNFIG_DATA_DIR in the environment, or
// SetOverride from code) so tests and batch runs can point it at a folder of their own.
#include <filesystem>
#include <optional>

namespace Lanternfig::Persistence {

class DataDirectory {
public:
    // The directory, created when missing.
    static std::filesystem::path Path();
    // A file in it.
    static std::filesystem::path File(const std::filesystem::path& name);
    static void SetOverride(std::optional<std::filesystem::path> path);
};

} // namespace Lanternfig::Persistence
