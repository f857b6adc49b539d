#pragma once
// The --size WxH option of the commands that draw screens (the window, screenshots, sessions).
#include <string>

namespace Lanternfig::App {

struct Size {
    int width = 0;
    int height = 0;
};

// "WxH" (or "WXH") with each side a whole number from 64 to 8192; a UsageError naming the text and
// `unit` ("points", "pixels") otherwise.
Size ParseSize(const std::string& text, const std::string& unit);

} // namespace Lanternfig::App
