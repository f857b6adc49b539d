#pragma once
// What a finished scripted session leaves behind.
#include <filesystem>
#include <string>
#include <vector>

namespace Lanternfig::Session {

struct SessionResult {
    // The pictures of the screens the session passed, in order (none without a screenshot folder).
    std::vector<std::filesystem::path> screenshots;
    // The export's ZIP archive, as the share panel offered it.
    std::filesystem::path archive;
    // The measurement file saved from the app.
    std::filesystem::path measurementFile;
    // The account signed in with.
    std::string account;
    // Captures the measurement took in all, those found from an interrupted run, and those made now.
    int captures = 0;
    int recovered = 0;
    int made = 0;
    // The lines reported, in order.
    std::vector<std::string> lines;
};

} // namespace Lanternfig::Session
