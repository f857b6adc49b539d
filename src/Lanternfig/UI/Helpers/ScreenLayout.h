#pragma once
// The frame every screen shares: a column of readable width, centred on the canvas (a landscape
// window keeps it in the middle), with
//   Header  a back button ("Back") on the left and the screen's title in the middle,
//   Body    the screen's content, taking the space left over (a scroll view when it may be long),
//   Footer  the screen's actions at the bottom, the main one last.
// Node paths: "<Screen>/Column/Header/Back", ".../Header/Title", "<Screen>/Column/Body",
// "<Screen>/Column/Footer". A scrolling body holds its content in "Body/Content".
#include "Platform/UI/Button.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextLabel.h"

#include <string>

namespace Lanternfig::UI::Helpers {

struct ScreenLayout {
    Platform::UI::Panel* column = nullptr;
    Platform::UI::Panel* header = nullptr;
    Platform::UI::Button* back = nullptr;
    Platform::UI::TextLabel* title = nullptr;
    // The body's column: the panel itself, or the scroll view's content.
    Platform::UI::Panel* body = nullptr;
    Platform::UI::ScrollView* scroll = nullptr;
    Platform::UI::Panel* footer = nullptr;

    // Makes `screen` a full-canvas screen (opaque, hidden until the slideshow shows it) and builds
    // the frame in it. The back button is not bound: the screen binds it (usually to OnBack).
    static ScreenLayout Build(Platform::UI::Node& screen, std::string title, bool scrollingBody);
    // The screen part alone: full canvas, opaque, hidden.
    static void MakeScreen(Platform::UI::Node& screen);
    // A centred column of readable width over the whole height.
    static Platform::UI::Panel& ContentColumn(Platform::UI::Node& screen);
};

} // namespace Lanternfig::UI::Helpers
