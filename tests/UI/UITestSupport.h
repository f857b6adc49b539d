#pragma once
// What the screen tests share: a headless application with its own data folder and an in-memory
// preference store, and small screens that record what the slideshow does to them.
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Slide.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/Services.h"
#include "Support/TempDir.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace UITest {

// A fresh data folder and preference store for the test's lifetime.
class Isolation {
public:
    Isolation() {
        Lanternfig::Persistence::DataDirectory::SetOverride(dir.path());
        Platform::Services::SetPreferences(std::make_shared<Platform::MemoryPreferenceStore>());
    }
    ~Isolation() {
        Lanternfig::Persistence::DataDirectory::SetOverride(std::nullopt);
        Platform::Services::SetPreferences(nullptr);
    }
    const std::filesystem::path& Dir() const { return dir.path(); }

private:
    TestSupport::TempDir dir;
};

// A screen that writes what happens to it into a shared log.
class RecordingSlide : public Lanternfig::UI::Slide {
public:
    RecordingSlide(Platform::UI::Node& node, std::vector<std::string>& log) : Slide(node), log(log) {
        Lanternfig::UI::Helpers::ScreenLayout::MakeScreen(node);
    }
    void OnSlideIn() override {
        log.push_back(ScreenName() + " in");
        if (throwOnSlideIn) {
            throw std::runtime_error("set-up failed");
        }
    }
    void OnSlideOut() override {
        log.push_back(ScreenName() + " out");
        if (throwOnSlideOut) {
            throw std::runtime_error("tear-down failed");
        }
    }
    std::vector<std::string>& log;
    bool throwOnSlideIn = false;
    bool throwOnSlideOut = false;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace UITest
