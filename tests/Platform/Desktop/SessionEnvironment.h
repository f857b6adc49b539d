#pragma once
// What the desktop tests need from the session run-in-session.sh made for them.
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace DesktopTests {

// The session this process runs in ("no-bus", "bare-bus", "keyring-locked", "keyring"), empty
// outside run-in-session.sh.
inline std::string SessionMode() {
    const char* mode = std::getenv("LANTERNFIG_DESKTOP_TEST_ENV");
    return mode ? mode : "";
}

// Each suite runs in the session it is registered with; run by hand outside it, it is skipped
// rather than run against the user's own desktop.
#define LANTERNFIG_REQUIRE_SESSION(mode)                                                                    \
    do {                                                                                                    \
        if (::DesktopTests::SessionMode() != (mode)) {                                                      \
            GTEST_SKIP() << "runs in the \"" << (mode) << "\" session of run-in-session.sh";                \
        }                                                                                                   \
    } while (false)

// The files under `folder` whose bytes contain `text` (unreadable files count as containing it:
// a test must be able to look everywhere).
inline std::vector<std::filesystem::path> FilesContaining(const std::filesystem::path& folder, const std::string& text) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file()) {
            continue;
        }
        try {
            if (Vorlen::Utilities::Files::ReadAllText(it->path()).find(text) != std::string::npos) {
                found.push_back(it->path());
            }
        } catch (const std::exception&) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Where run-in-session.sh put HOME (and with it every XDG folder).
inline std::filesystem::path SessionHome() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

} // namespace DesktopTests
