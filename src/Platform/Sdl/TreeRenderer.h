#pragma once
// The drawing code of both backends: draws a runtime's UI tree with Dear ImGui's draw lists into an
// SDL renderer (a window's, or a software renderer on a surface for offscreen pictures). Every node
// kind is drawn here, from what the node holds and the canvas theme; nothing above the platform
// layer draws.
//
// Text is drawn line by line as the layout pass broke it; glyphs are baked in a ladder of pixel
// sizes (10 % apart) that grows as sizes come into use, and drawn scaled down to the exact size.
#include "Platform/Bitmap.h"
#include "Platform/Sdl/FontLibrary.h"

#include <memory>

struct SDL_Renderer;
struct ImGuiContext;

namespace Platform {
class Runtime;
}

namespace Platform::Sdl {

class TreeRenderer {
public:
    TreeRenderer(SDL_Renderer* renderer, std::shared_ptr<const FontLibrary> fonts);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // Clears the target to the theme's background and draws the canvas at the runtime's screen
    // size (which must be the target's pixel size).
    void Draw(const Runtime& runtime);
    // The target's pixels as they are now (after Draw, before presenting).
    Bitmap ReadPixels(int width, int height) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Platform::Sdl
