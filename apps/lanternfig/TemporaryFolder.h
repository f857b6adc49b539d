/*
 * Creates a uniquely named directory on construction and removes it on destruction, tying the
 * folder's life to the object's scope. Copies are deleted because two objects holding one path
 * would both remove it, the first while the second still uses it.
 */
#pragma once
// A folder of its own under the system's temporary directory, removed with everything in it.
#include "CommandRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Lanternfig::App {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards the pattern itself holds the real name.
        if (!::mkdtemp(pattern.data())) {
            throw CommandFailure("cannot create a temporary folder in " +
                                 std::filesystem::temp_directory_path().string());
        }
        path = pattern;
    }
    ~TemporaryFolder() {
        // Removal errors are dropped, since an exception leaving a destructor would end the
        // program; a folder that cannot be removed stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::filesystem::path path;
};

} // namespace Lanternfig::App
