#pragma once
// Pictures of a runtime's UI without a window: the tree drawn by the same drawing code into a
// software renderer on a memory surface. Needs no display and no video driver.
#include "Platform/Bitmap.h"
#include "Platform/IScreenCapture.h"
#include "Platform/Sdl/FontLibrary.h"

#include <memory>

struct SDL_Surface;
struct SDL_Renderer;

namespace Platform {
class Runtime;
}

namespace Platform::Sdl {

class TreeRenderer;

class OffscreenRenderer : public IScreenCapture {
public:
    // Draws `runtime`'s canvas; BackendUnavailable when no software renderer can be made.
    OffscreenRenderer(Runtime& runtime, std::shared_ptr<const FontLibrary> fonts);
    ~OffscreenRenderer() override;

    // The current frame at the runtime's screen size.
    Bitmap Render();
    // The same drawing without reading the pixels back (what a window's frame costs).
    void Draw();
    Bitmap CaptureScreen() override { return Render(); }

private:
    void Resize(int width, int height);

    Runtime& runtime;
    std::shared_ptr<const FontLibrary> fonts;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TreeRenderer> tree;
};

} // namespace Platform::Sdl
