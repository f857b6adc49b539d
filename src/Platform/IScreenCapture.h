#pragma once
// Capture of the whole screen as it is drawn now (for cutting a region into an image).
#include "Platform/Bitmap.h"

namespace Platform {

class IScreenCapture {
public:
    virtual ~IScreenCapture() = default;
    // The current frame, screen-sized, rows from the top.
    virtual Bitmap CaptureScreen() = 0;
};

} // namespace Platform
