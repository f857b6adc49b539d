#pragma once
// Polls the platform's file dialog every frame, so that picked paths reach the screens that asked
// (the dialogs deliver their answers only from Poll(), on the frame loop).
#include "Platform/Services.h"
#include "Platform/UI/Behaviour.h"

namespace Lanternfig::UI::Helpers {

class FileDialogPoller : public Platform::UI::Behaviour {
public:
    explicit FileDialogPoller(Platform::UI::Node& node) : Behaviour(node) {}
    void Update() override { Platform::Services::FileDialog()->Poll(); }
};

} // namespace Lanternfig::UI::Helpers
