/*
 * Checks a map of file names to contents against a stored folder and reports differences as
 * GoogleTest failures. CompareWithGolden either rewrites the folder and returns without comparing,
 * or checks both directions: each given file against its stored copy, then the stored names that
 * no given file matched. Equality is decided on the whole content; splitting into lines serves
 * only to word the message for text. The failures are non-fatal, so one run reports every
 * differing file.
 */
#pragma once
// Comparison of exported files with reviewed copies under tests/golden/. With
// LANTERNFIG_REGENERATE_GOLDEN set (tests/golden/regenerate sets it) the folder is rewritten from
// the files instead; review every changed byte in the diff before committing it.
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

namespace GoldenDetail {

// The lines of a text with "\n" ends, the last one also when it has no end.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // An end at the last character moves start to the size and ends the loop, so no empty line is
    // added, while empty lines inside are kept: "a\n\nb" gives "a", "" and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace GoldenDetail

// File name -> content (text or bytes).
using FileMap = std::map<std::string, std::string>;

// Every file of a folder, by name.
inline FileMap ReadFolder(const std::filesystem::path& folder) {
    FileMap files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = Vorlen::Utilities::Files::ReadAllText(entry.path());
    }
    return files;
}

// Chooses how a mismatch is reported: by byte offset for .wav names, by line for all others.
inline bool IsText(const std::string& name) {
    return !name.ends_with(".wav");
}

inline void CompareWithGolden(const std::filesystem::path& folder, const FileMap& files) {
    namespace Files = Vorlen::Utilities::Files;
    if (std::getenv("LANTERNFIG_REGENERATE_GOLDEN") != nullptr) {
        // Emptying the folder first drops files that are no longer exported, which would otherwise
        // fail the next comparison as extras.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& [name, content] : files) {
            Files::WriteAllText(folder / name, content);
        }
        return;
    }
    if (!std::filesystem::is_directory(folder)) {
        ADD_FAILURE() << "Missing golden folder " << folder << "; create it with: tests/golden/regenerate";
        return;
    }
    std::set<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        stored.insert(entry.path().filename().string());
    }
    for (const auto& [name, content] : files) {
        // erase returns 0 for a name that isn't stored; otherwise it strikes the name off, so what
        // remains after the loop is the extras.
        if (!stored.erase(name)) {
            ADD_FAILURE() << "Missing golden file " << (folder / name) << "; create it with: tests/golden/regenerate";
            continue;
        }
        const std::string expected = Files::ReadAllText(folder / name);
        if (content == expected) {
            continue;
        }
        if (!IsText(name)) {
            std::size_t at = 0;
            // When one content is a prefix of the other, this stops at the shorter size: 44 equal
            // bytes of 48 report byte 44, counted from zero.
            while (at < content.size() && at < expected.size() && content[at] == expected[at]) {
                ++at;
            }
            ADD_FAILURE() << (folder / name) << " differs from byte " << at << " (" << content.size() << " bytes written, "
                          << expected.size() << " reviewed)";
            continue;
        }
        const auto written = GoldenDetail::Lines(content);
        const auto reviewed = GoldenDetail::Lines(expected);
        std::size_t line = 0;
        while (line < written.size() && line < reviewed.size() && written[line] == reviewed[line]) {
            ++line;
        }
        ADD_FAILURE() << (folder / name) << " differs from line " << line + 1 << ": \""
                      << (line < written.size() ? written[line] : "<end>") << "\" instead of \""
                      << (line < reviewed.size() ? reviewed[line] : "<end>") << "\"";
    }
    for (const std::string& extra : stored) {
        ADD_FAILURE() << "The export no longer writes " << (folder / extra);
    }
}

} // namespace TestSupport
