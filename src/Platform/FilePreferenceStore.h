#pragma once
// The preference store of the application: a text file in the data folder, read once when the
// store is opened and rewritten whole on Save() through a temporary file and a rename, so the file
// on disk is always either the previous save or the new one.
//
// A file that cannot be read or does not follow the format (a crash of another program, a disk
// that filled up, a hand edit gone wrong) is reported once, through the reporter, and the store
// starts empty; the next Save() replaces it. Settings are a convenience: losing them must never
// keep the application from starting.
#include "Platform/MemoryPreferenceStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

class FilePreferenceStore : public MemoryPreferenceStore {
public:
    using Reporter = std::function<void(const std::string& message)>;

    static constexpr const char* DefaultFileName = "preferences.txt";

    // `folder` is the application's data directory. Without a reporter, problems go to the
    // platform log (standard error).
    explicit FilePreferenceStore(std::filesystem::path folder, std::string fileName = DefaultFileName,
                                 Reporter reporter = {});

    void Save() override;

    const std::filesystem::path& Path() const { return path; }
    // Why the file was not read when the store was opened; none when it was read or did not exist.
    const std::optional<std::string>& LoadProblem() const { return loadProblem; }

    // The file's text for a set of entries, and back; Parse fails with Vorlen::FormatError.
    static std::string Serialize(const Entries& entries);
    static Entries Parse(std::string_view text);

private:
    std::filesystem::path path;
    std::optional<std::string> loadProblem;
};

} // namespace Platform
