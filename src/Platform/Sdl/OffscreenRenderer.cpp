/*
 * Keeps a memory surface, a software renderer on it and a TreeRenderer on that, and rebuilds the
 * three together when the runtime's screen size changes. Draw() and Render() both start with
 * Resize(), so a new size takes effect at the next picture without a separate call; Render() then
 * copies the pixels out.
 */
#include "Platform/Sdl/OffscreenRenderer.h"

#include "Platform/Runtime.h"
#include "Platform/Sdl/TreeRenderer.h"

#include <SDL.h>

namespace Platform::Sdl {

OffscreenRenderer::OffscreenRenderer(Runtime& runtime, std::shared_ptr<const FontLibrary> fonts)
    : runtime(runtime), fonts(std::move(fonts)) {
    Resize(runtime.ScreenWidth(), runtime.ScreenHeight());
}

OffscreenRenderer::~OffscreenRenderer() {
    // Reverse order of creation: the tree's textures belong to the renderer, and the renderer
    // draws into the surface.
    tree.reset();
    if (renderer) {
        SDL_DestroyRenderer(renderer);
    }
    if (surface) {
        SDL_FreeSurface(surface);
    }
}

void OffscreenRenderer::Resize(int width, int height) {
    if (surface && surface->w == width && surface->h == height) {
        return;
    }
    // The drawing context holds textures of the old renderer: it goes with it.
    tree.reset();
    if (renderer) {
        SDL_DestroyRenderer(renderer);
        // Cleared at once, so that if a creation below throws, the destructor does not destroy the
        // old renderer a second time.
        renderer = nullptr;
    }
    if (surface) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) {
        throw BackendUnavailable(std::string("no memory picture of ") + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels could be made: " + SDL_GetError());
    }
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        throw BackendUnavailable(std::string("the software renderer is not available: ") + SDL_GetError());
    }
    tree = std::make_unique<TreeRenderer>(renderer, fonts);
}

void OffscreenRenderer::Draw() {
    Resize(runtime.ScreenWidth(), runtime.ScreenHeight());
    tree->Draw(runtime);
}

Bitmap OffscreenRenderer::Render() {
    Resize(runtime.ScreenWidth(), runtime.ScreenHeight());
    tree->Draw(runtime);
    return tree->ReadPixels(surface->w, surface->h);
}

} // namespace Platform::Sdl
