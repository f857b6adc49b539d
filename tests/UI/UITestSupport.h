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
#include "Platform/UI/ScrollView.h"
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

// Scrolls the screen's body until the node at `path` is in the middle of it (as a user scrolls to
// a button below the fold), then clicks it.
inline void ScrollAndClick(Platform::Headless::HeadlessBackend& app, const std::string& screen, const std::string& path) {
    auto& view = app.FindAs<Platform::UI::ScrollView>(screen + "/Column/Body");
    Platform::UI::Node& node = app.Find(path);
    float viewMiddle = view.WorldRect().y + view.WorldRect().height / 2;
    float nodeMiddle = node.WorldRect().y + node.WorldRect().height / 2;
    view.SetScrollOffset(view.ScrollOffset() + (viewMiddle - nodeMiddle) / view.WorldScale().y);
    app.Step();
    app.Click(path);
}

} // namespace UITest
