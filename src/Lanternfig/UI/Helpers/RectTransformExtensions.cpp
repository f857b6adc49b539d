#include "Lanternfig/UI/Helpers/RectTransformExtensions.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Node.h"

#include <cmath>

namespace Lanternfig::UI::Helpers {

Platform::Bitmap RectTransformExtensions::ToTexture(const Platform::UI::Node& rect) {
    Platform::Runtime& runtime = rect.GetRuntime();
    Platform::Bitmap screen = runtime.CaptureScreen();
    float k = runtime.ScaleFactor();
    Platform::UI::Rect r = rect.WorldRect();
    // Pixel columns from the left and rows from the bottom, as the screen's capture counts them.
    int x = static_cast<int>(std::ceil(r.x * k + static_cast<float>(screen.Width()) / 2));
    int bottom = static_cast<int>(std::ceil(r.y * k + static_cast<float>(screen.Height()) / 2));
    int w = static_cast<int>(r.width * k);
    int h = static_cast<int>(r.height * k);
    // Rows bottom + 1 ... bottom + h, counted from the top of the bitmap.
    int top = screen.Height() - (bottom + 1) - h;
    return screen.Crop(x, top, w, h);
}

} // namespace Lanternfig::UI::Helpers
