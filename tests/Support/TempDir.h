/*
 * Builds a folder path from the process id and a running counter, makes it empty, and deletes the
 * whole tree when the object goes.
 */
#pragma once
// A fresh folder for one test, removed afterwards.
#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace TestSupport {

class TempDir {
public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("lanternfig-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A folder left by an earlier process with the same id would bring its files along.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code form reports failure without throwing from the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace TestSupport
