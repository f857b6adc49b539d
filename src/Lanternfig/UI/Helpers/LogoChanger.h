#pragma once
// Shows another picture in the logo while enabled, and the original when disabled.
#include "Platform/Bitmap.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Image.h"

#include <memory>

namespace Lanternfig::UI::Helpers {

class LogoChanger : public Platform::UI::Behaviour {
public:
    LogoChanger(Platform::UI::Node& node, Platform::UI::Image& logo, std::shared_ptr<const Platform::Bitmap> newLogo)
        : Behaviour(node), logo(&logo), newLogo(std::move(newLogo)), original(logo.sprite) {}
    Platform::UI::Image* logo;
    std::shared_ptr<const Platform::Bitmap> newLogo;
    void OnEnable() override { logo->sprite = newLogo; }
    void OnDisable() override { logo->sprite = original; }

private:
    std::shared_ptr<const Platform::Bitmap> original;
};

} // namespace Lanternfig::UI::Helpers
