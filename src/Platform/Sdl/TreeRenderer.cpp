/*
 * Turns a UI tree into one ImGui draw list and has the SDL renderer backend play it. A frame runs
 * in a fixed order: gather the font sizes the tree needs, bake the missing ones, walk the tree to
 * record shapes and text, then clear the target and replay the record. The walk's helpers share
 * per-frame state (scale, theme, draw list, clip stack) that Draw() sets first, so they work only
 * inside it. Fonts and image textures are kept between frames. ReadPixels() copies out whatever
 * the last frame left on the target.
 */
#include "Platform/Sdl/TreeRenderer.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TextLabel.h"
#include "Platform/UI/Toggle.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace Platform::Sdl {

using namespace Platform::UI;

namespace {

// Glyphs are baked at the sizes in use, to a quarter of a pixel, and drawn at exactly the baked
// size, so a glyph's bitmap lands on the screen pixel for pixel. (Baked at whole pixels and drawn at
// the fractional size a window's scale gives, the renderer resampled each glyph by nearest
// neighbour and dropped a row now and then: thin horizontal strokes - a minus sign, the bar of an H
// or F - vanished in small text.) Text scaled for a moment (a pressed button shrinks) uses the
// nearest baked size above.
constexpr float smallestSize = 6;
constexpr float largestSize = 400;
constexpr float bucketsPerPixel = 4;
// Limits how many earlier sizes are carried along in EnsureFonts(); the sizes one frame needs are
// baked even when they are more than this.
constexpr std::size_t maximumBaked = 24;

// Gives the size in quarter pixels: 17.3 px becomes 69.2, rounded to bucket 69, which
// BucketPixels() turns back into 17.25. The result lies between 24 and 1600. The negated
// comparison also sends a NaN to the smallest size.
int BucketFor(float px) {
    if (!(px > smallestSize)) {
        px = smallestSize;
    }
    return static_cast<int>(std::lround(std::min(largestSize, px) * bucketsPerPixel));
}

float BucketPixels(int bucket) {
    return static_cast<float>(bucket) / bucketsPerPixel;
}

// Out-of-range channels are clamped before packing, since a value above 255 would spill into the
// neighbouring channel. alpha multiplies the colour's own opacity: 1 at an alpha of 0.45 gives
// 114.75, packed as 115.
ImU32 ToImColor(Color c, float alpha = 1) {
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha));
}

const ImWchar* ImGuiRanges() {
    // Static because the atlas keeps the pointer it is given and reads the list later, in Build().
    static std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (const char32_t* p = FontLibrary::GlyphRanges(); *p; ++p) {
            r.push_back(static_cast<ImWchar>(*p));
        }
        // The loop above stops at the closing 0 without copying it, and ImGui needs it to find the
        // end.
        r.push_back(0);
        return r;
    }();
    return ranges.data();
}

} // namespace

// A solid rectangle filled by the renderer's own rectangle fill, in the draw list's order. The
// software renderer fills rectangles many times faster than it draws textured triangles, and
// every primitive of the draw lists is a textured triangle.
struct FillOp {
    SDL_Renderer* renderer;
    SDL_Rect rect;
    SDL_Color color;
};

// Runs while the backend replays the draw list, not when FillBox() records the box. The backend
// leaves clipping to the callback, so the command's clip rectangle is applied here. It holds left,
// top, right and bottom, hence the subtractions for width and height. An opaque fill turns
// blending off, which spares reading the pixels underneath.
void FillCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto* op = static_cast<const FillOp*>(cmd->UserCallbackData);
    SDL_Rect clip = {static_cast<int>(cmd->ClipRect.x), static_cast<int>(cmd->ClipRect.y),
                     static_cast<int>(cmd->ClipRect.z - cmd->ClipRect.x), static_cast<int>(cmd->ClipRect.w - cmd->ClipRect.y)};
    SDL_RenderSetClipRect(op->renderer, &clip);
    SDL_SetRenderDrawBlendMode(op->renderer, op->color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(op->renderer, op->color.r, op->color.g, op->color.b, op->color.a);
    SDL_RenderFillRect(op->renderer, &op->rect);
}

class TreeRenderer::Impl {
public:
    Impl(SDL_Renderer* renderer, std::shared_ptr<const FontLibrary> fonts) : renderer(renderer), fonts(std::move(fonts)) {
        if (!renderer) {
            throw std::invalid_argument("renderer");
        }
        IMGUI_CHECKVERSION();
        // The caller may have an ImGui context of its own, so the current one is put back after
        // the setup.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        // Null names keep ImGui from writing its settings and log files to the working directory.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.Fonts->TexDesiredWidth = 2048;
        // The backend stores its data in the current context, so this must follow
        // SetCurrentContext().
        ImGui_ImplSDLRenderer_Init(renderer);
        ImGui::SetCurrentContext(previous);
    }

    ~Impl() {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context);
        // SDL textures belong to their renderer, so the renderer handed to the constructor must
        // outlive this object.
        for (auto& [key, entry] : textures) {
            SDL_DestroyTexture(entry.texture);
        }
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui::DestroyContext(context);
        // When the destroyed context was itself the current one, restoring it would leave ImGui
        // with a dangling pointer.
        ImGui::SetCurrentContext(previous == context ? nullptr : previous);
    }

    void Draw(const Runtime& runtime);

    SDL_Renderer* renderer;
    std::shared_ptr<const FontLibrary> fonts;
    ImGuiContext* context = nullptr;

private:
    // The weak pointer tells when the bitmap is gone without keeping it alive. The map's key is a
    // bare address, which a later bitmap may get again.
    struct Texture {
        std::weak_ptr<const Bitmap> owner;
        SDL_Texture* texture = nullptr;
    };

    // --- fonts
    void CollectSizes(const Node& node, float alpha);
    void EnsureFonts();
    ImFont* FontFor(float px, FontWeight weight) const;

    // --- drawing
    void DrawNode(const Node& node, float alpha);
    void DrawBox(const Node& node, const Rect& r, float alpha);
    void DrawText(const TextLabel& label, const Rect& r, float alpha);
    void DrawLine(std::string_view text, float fontSize, FontWeight weight, Vec2 topLeft, Color color, float alpha);
    void DrawToggle(const Toggle& toggle, const Rect& r, float alpha);
    void DrawSlider(const Slider& slider, const Rect& r, float alpha);
    void DrawDropdown(const Dropdown& dropdown, const Rect& r, float alpha);
    void DrawInputField(const InputField& field, const Rect& r, float alpha);
    void DrawImage(const Image& image, const Rect& r, float alpha);
    void DrawIcon(Icon icon, const Rect& r, float stroke, ImU32 color);
    void DrawScrollBar(const ScrollView& view, const Rect& r, float alpha);
    SDL_Texture* TextureFor(const std::shared_ptr<const Bitmap>& bitmap);

    // Canvas y grows upwards and screen y downwards, which is why PixelRect() takes the canvas top
    // for its first corner.
    ImVec2 P(Vec2 v) const {
        Vec2 s = runtime->CanvasToScreen(v);
        return {s.x, s.y};
    }
    // Pixel rectangle: top-left and bottom-right.
    std::pair<ImVec2, ImVec2> PixelRect(const Rect& r) const { return {P({r.x, r.Top()}), P({r.Right(), r.y})}; }
    // For lengths such as radii and stroke widths; positions go through P().
    float Px(float units) const { return units * k; }
    float TextScale(const Node& node) const { return std::abs(node.WorldScale().y); }

    // What can show: the screen, narrowed by the scroll views around the node being drawn (canvas
    // units). Parts entirely outside it are not handed to the renderer: besides the work saved, the
    // software renderer must not get geometry far outside its surface.
    std::vector<Rect> clips;
    // Draw-list callbacks hold pointers to these elements. A deque keeps them valid while more are
    // appended at the end, which a vector would not.
    std::deque<FillOp> fills;
    // Fills a solid box: rectangles by the renderer, only the round corners as draw-list shapes.
    void FillBox(ImVec2 a, ImVec2 b, ImU32 color, float radius);
    bool Visible(const Rect& r) const { return clips.empty() || clips.back().Overlaps(r); }
    // A box much larger than what can show (a long page's card) is cut down to the view, with a
    // margin that keeps its visible corners round: the software renderer crashes on triangles of
    // tens of thousands of pixels.
    void ClampToView(ImVec2& a, ImVec2& b, float margin) const {
        if (clips.empty()) {
            return;
        }
        // With a view from 0 to 800 and a margin of 20, a box from -5000 to 9000 is cut to -20 to
        // 820; an edge already inside those limits stays where it is.
        auto [va, vb] = PixelRect(clips.back());
        a.x = std::max(a.x, va.x - margin);
        a.y = std::max(a.y, va.y - margin);
        b.x = std::min(b.x, vb.x + margin);
        b.y = std::min(b.y, vb.y + margin);
    }

    // From here to dl: set by Draw() for the helpers it calls. The runtime and theme are borrowed,
    // not owned.
    const Runtime* runtime = nullptr;
    const Theme* theme = nullptr;
    float k = 1;
    ImDrawList* dl = nullptr;
    std::set<std::pair<int, int>> needed; // (bucket, weight)
    // The keys of fontMap after the last successful bake, compared with needed to decide whether
    // to bake again.
    std::set<std::pair<int, int>> baked;
    std::map<std::pair<int, int>, ImFont*> fontMap;
    std::map<const Bitmap*, Texture> textures;
};

TreeRenderer::TreeRenderer(SDL_Renderer* renderer, std::shared_ptr<const FontLibrary> fonts)
    : impl(std::make_unique<Impl>(renderer, std::move(fonts))) {}

TreeRenderer::~TreeRenderer() = default;

void TreeRenderer::Draw(const Runtime& runtime) {
    impl->Draw(runtime);
}

Bitmap TreeRenderer::ReadPixels(int width, int height) const {
    Bitmap out(width, height);
    // A null rectangle reads the whole target, so width and height must be the target's size. The
    // pitch of width * 4 means four bytes a pixel and no padding between rows.
    if (SDL_RenderReadPixels(impl->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.Bytes().data(), width * 4) != 0) {
        throw std::runtime_error(std::string("the picture could not be read back: ") + SDL_GetError());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Fonts

void TreeRenderer::Impl::CollectSizes(const Node& node, float alpha) {
    // The same test as in DrawNode(), so hidden subtrees do not cause sizes to be baked that the
    // frame will not draw.
    if (!node.ActiveSelf() || node.IsDestroyed()) {
        return;
    }
    float px = 0;
    FontWeight weight = FontWeight::Regular;
    float fs = node.fontSize > 0 ? node.fontSize : theme->bodySize;
    switch (node.Kind()) {
    case NodeKind::Text: {
        const auto& label = static_cast<const TextLabel&>(node);
        if (!label.text.empty()) {
            // The on-screen size: a 20-unit font at world scale 1 and a screen factor of 1.5 is 30
            // px, bucket 120. DrawText() and DrawLine() reach the same product, so FontFor() finds
            // this very bucket.
            px = label.EffectiveFontSize() * TextScale(node) * k;
            weight = label.weight;
        }
        break;
    }
    case NodeKind::Toggle:
    case NodeKind::Dropdown:
    case NodeKind::InputField: px = fs * TextScale(node) * k; break;
    default: break;
    }
    Vec2 ws = node.WorldScale();
    // Only nodes at about their natural scale ask for a bake. A button shrunk to 0.97 is off by
    // 0.03, more than 0.01, so its animation does not rebuild the atlas frame after frame;
    // FontFor() lends it a neighbouring size. With nothing baked yet, any size is accepted, so the
    // first frame has fonts.
    bool steady = std::abs(std::abs(ws.x) - 1) < 0.01f && std::abs(std::abs(ws.y) - 1) < 0.01f;
    if (px > 0 && (steady || fontMap.empty())) {
        needed.insert({BucketFor(px), weight == FontWeight::Bold ? 1 : 0});
    }
    for (const auto& c : node.Children()) {
        CollectSizes(*c, alpha);
    }
}

void TreeRenderer::Impl::EnsureFonts() {
    // ImGui cannot start a frame without a built atlas, so a tree with no text still bakes the
    // body size.
    if (needed.empty()) {
        needed.insert({BucketFor(theme->bodySize * k), 0});
    }
    bool missing = false;
    for (const auto& n : needed) {
        if (!baked.count(n)) {
            missing = true;
        }
    }
    if (!missing && ImGui::GetIO().Fonts->IsBuilt()) {
        return;
    }
    // Earlier sizes are kept so that going back to a former screen needs no new bake. The atlas is
    // rebuilt as a whole, so they must be added again. With 20 baked and 6 new ones the union is
    // 26, above 24, and only the current frame's sizes remain.
    std::set<std::pair<int, int>> next = baked;
    next.insert(needed.begin(), needed.end());
    if (next.size() > maximumBaked) {
        next = needed;
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // The old texture goes before the atlas it was made from. Clear() also frees the fonts fontMap
    // points to, so the map is emptied along with it.
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
    atlas->Clear();
    fontMap.clear();
    for (const auto& [bucket, weight] : next) {
        ImFontConfig config;
        // The bytes belong to the FontLibrary, which the shared pointer keeps alive; by default
        // the atlas would take them over and free them. The const_cast below only satisfies
        // ImGui's signature.
        config.FontDataOwnedByAtlas = false;
        float px = BucketPixels(bucket);
        // Small glyphs get more horizontal samples for smoother edges. Large ones gain little from
        // it and would take up much more of the texture.
        config.OversampleH = px < 24 ? 3 : px < 48 ? 2 : 1;
        config.OversampleV = 1;
        config.PixelSnapH = false;
        const auto& data = fonts->FileData(weight == 1 ? FontWeight::Bold : FontWeight::Regular);
        ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                                   px, &config, ImGuiRanges());
        if (!font) {
            throw BackendUnavailable("the font could not be prepared for drawing");
        }
        fontMap[{bucket, weight}] = font;
    }
    if (!atlas->Build()) {
        throw BackendUnavailable("the font could not be prepared for drawing");
    }
    if (!ImGui_ImplSDLRenderer_CreateFontsTexture()) {
        throw BackendUnavailable(std::string("the renderer cannot hold the font texture: ") + SDL_GetError());
    }
    // Recorded last: a new size whose bake threw is still missing from the set, so the next frame
    // tries it again.
    baked = next;
}

ImFont* TreeRenderer::Impl::FontFor(float px, FontWeight weight) const {
    int w = weight == FontWeight::Bold ? 1 : 0;
    auto it = fontMap.find({BucketFor(px), w});
    if (it != fontMap.end()) {
        return it->second;
    }
    // A size that is only passing through (scaled text): the nearest baked size above, drawn a
    // little smaller; the largest when there is none above.
    ImFont* above = nullptr;
    ImFont* largest = nullptr;
    // The map is ordered by bucket, so the first match at or above px is the nearest and the last
    // one seen is the largest. With 16 and 24 px baked, 15.5 px gets the 16 px font and 30 px gets
    // the 24 px one.
    for (const auto& [key, font] : fontMap) {
        if (key.second != w) {
            continue;
        }
        if (!above && BucketPixels(key.first) >= px) {
            above = font;
        }
        largest = font;
    }
    if (above || largest) {
        return above ? above : largest;
    }
    // Nothing is baked in this weight, as when the only bold text is in mid-animation: text in the
    // other weight is better than none. Null means that no font exists, and DrawLine() then draws
    // nothing.
    return fontMap.empty() ? nullptr : fontMap.begin()->second;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TreeRenderer::Impl::Draw(const Runtime& rt) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    runtime = &rt;
    const Canvas& canvas = rt.Canvas();
    theme = &canvas.theme;
    k = rt.ScaleFactor();

    needed.clear();
    // Must come before NewFrame(), because ImGui does not allow the atlas to change during a
    // frame.
    CollectSizes(canvas, 1);
    try {
        EnsureFonts();
    } catch (...) {
        ImGui::SetCurrentContext(previous);
        throw;
    }

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(rt.ScreenWidth()), static_cast<float>(rt.ScreenHeight()));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui requires a positive time step. This code uses its draw list and no widgets, so a fixed
    // one will do.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    // The background list needs no ImGui window and is clipped to the whole display.
    dl = ImGui::GetBackgroundDrawList();
    dl->Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AntiAliasedLinesUseTex;
    // The bottom entry of the clip stack. DrawNode() reads clips.back() without a check and relies
    // on it.
    clips.assign(1, canvas.WorldRect());
    // The callbacks pointing into this were replayed during the previous frame, so the elements
    // can go now.
    fills.clear();

    for (const auto& child : canvas.Children()) {
        // The overlay is one of the canvas's children; it is left out here and drawn after the
        // loop, so that it covers the others.
        if (child.get() != &canvas.Overlay()) {
            DrawNode(*child, 1);
        }
    }
    DrawNode(canvas.Overlay(), 1);

    // Closes the draw list. The walk has only recorded so far, which is why clearing the target
    // can wait until after it.
    ImGui::Render();
    Color bg = theme->background;
    SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(bg.r * 255), static_cast<Uint8>(bg.g * 255),
                           static_cast<Uint8>(bg.b * 255), 255);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_RenderClear(renderer);
    // FillCallback() is called from in here, so fills must stay untouched until this returns.
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    dl = nullptr;
    ImGui::SetCurrentContext(previous);
}

void TreeRenderer::Impl::DrawNode(const Node& node, float alpha) {
    if (!node.ActiveSelf() || node.IsDestroyed()) {
        return;
    }
    Rect r = node.WorldRect();
    if (auto* selectable = dynamic_cast<const Selectable*>(&node); selectable && !selectable->interactable) {
        // The factor is passed down to the children and multiplies: a disabled control inside
        // another disabled one is drawn at 0.45 * 0.45, about 0.2.
        alpha *= 0.45f;
    }
    // Children may lie outside their parent (a plot's points): only the node's own drawing is
    // skipped when it cannot show.
    bool own = Visible(r) || node.Kind() == NodeKind::Text;
    // A node out of view is sent to the Panel case, where own is false and nothing is drawn; the
    // children are still visited below.
    switch (own ? node.Kind() : NodeKind::Panel) {
    case NodeKind::Panel:
    case NodeKind::Button:
    case NodeKind::ScrollView:
        if (own) {
            DrawBox(node, r, alpha);
        }
        break;
    case NodeKind::Text: DrawText(static_cast<const TextLabel&>(node), r, alpha); break;
    case NodeKind::Toggle:
        DrawBox(node, r, alpha);
        DrawToggle(static_cast<const Toggle&>(node), r, alpha);
        break;
    case NodeKind::Slider: DrawSlider(static_cast<const Slider&>(node), r, alpha); break;
    case NodeKind::Dropdown:
        DrawBox(node, r, alpha);
        DrawDropdown(static_cast<const Dropdown&>(node), r, alpha);
        break;
    case NodeKind::InputField:
        DrawBox(node, r, alpha);
        DrawInputField(static_cast<const InputField&>(node), r, alpha);
        break;
    case NodeKind::Image: DrawImage(static_cast<const Image&>(node), r, alpha); break;
    }
    bool clips = node.Kind() == NodeKind::ScrollView;
    // The clip is kept twice: in pixels for the draw list, which cuts the shapes, and in canvas
    // units for Visible(), which skips nodes before they are recorded. The two must be pushed and
    // popped together. The local clips hides the member, hence this->.
    if (clips) {
        auto [a, b] = PixelRect(r);
        dl->PushClipRect(a, b, true);
        this->clips.push_back(this->clips.back().Intersect(r));
    }
    for (const auto& child : node.Children()) {
        DrawNode(*child, alpha);
    }
    if (clips) {
        this->clips.pop_back();
        dl->PopClipRect();
        // Drawn after the children and outside their clip, so that the bar lies on top of the
        // content.
        if (own) {
            DrawScrollBar(static_cast<const ScrollView&>(node), r, alpha);
        }
    }
}

void TreeRenderer::Impl::DrawBox(const Node& node, const Rect& r, float alpha) {
    auto [a, b] = PixelRect(r);
    float radius = Px(node.cornerRadius * std::abs(node.WorldScale().x));
    // The margin puts a cut edge, with its round corners and outline, outside the view: a radius
    // of 12 px and an outline of 2 px leave 18 px beyond it.
    ClampToView(a, b, radius + Px(node.outlineWidth) + 4);
    // A screen in the background colour over the cleared background adds nothing.
    bool background = node.Parent() == &runtime->Canvas();
    if (node.color.a > 0 && !(background && node.color == theme->background && alpha >= 1)) {
        FillBox(a, b, ToImColor(node.color, alpha), radius);
    }
    if (node.outlineWidth > 0 && node.outlineColor.a > 0) {
        // AddRect() centres its stroke on the path, so the path moves in by half the thickness to
        // keep the outline within the box: at 2 px it runs 1 px inside the edge. The radius
        // shrinks by the same half, which keeps the outer curve in line with the filled corner.
        float t = std::max(1.0f, Px(node.outlineWidth));
        ImVec2 inset(t / 2, t / 2);
        dl->AddRect(ImVec2(a.x + inset.x, a.y + inset.y), ImVec2(b.x - inset.x, b.y - inset.y),
                    ToImColor(node.outlineColor, alpha), std::max(0.0f, radius - t / 2), 0, t);
    }
}

void TreeRenderer::Impl::FillBox(ImVec2 a, ImVec2 b, ImU32 color, float radius) {
    // Whole pixels, so the rectangles and the corners meet without seams.
    a = ImVec2(std::round(a.x), std::round(a.y));
    b = ImVec2(std::round(b.x), std::round(b.y));
    float w = b.x - a.x, h = b.y - a.y;
    if (w <= 0 || h <= 0) {
        return;
    }
    // A radius above half the shorter side would make the corners overlap: a 100 x 40 box asked
    // for 30 gets 20, and its short ends become half circles.
    radius = std::round(std::min(radius, std::min(w, h) / 2));
    // Small boxes are cheaper as they are.
    if (w * h < 2000) {
        dl->AddRectFilled(a, b, color, radius);
        return;
    }
    // Unpacks what ToImColor() packed: red in the lowest byte, alpha in the highest.
    SDL_Color c{static_cast<Uint8>(color & 0xFF), static_cast<Uint8>((color >> 8) & 0xFF),
                static_cast<Uint8>((color >> 16) & 0xFF), static_cast<Uint8>((color >> 24) & 0xFF)};
    // Records a fill instead of doing it, since the draw list must keep it in order with the
    // shapes around it. Empty strips are dropped, such as the middle one of a translucent box
    // whose radius is half its height.
    auto fill = [&](float x0, float y0, float x1, float y1) {
        if (x1 <= x0 || y1 <= y0) {
            return;
        }
        fills.push_back({renderer,
                         {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)},
                         c});
        dl->AddCallback(FillCallback, &fills.back());
    };
    // Opaque rectangles reach one pixel into the corners' squares: the corners' smoothed straight
    // edges leave their last pixel row uncovered. Translucent ones must not overlap (the overlap
    // would show); the faint row does not show through a tint.
    bool opaque = ((color >> 24) & 0xFF) == 0xFF;
    // An opaque 100 x 60 box with radius 10 gets a middle band from y 9 to 51 and top and bottom
    // strips from x 9 to 91. A translucent one gets 10 to 50 and 10 to 90, which touch without
    // overlapping.
    float o = radius > 0 && opaque ? 1 : 0;
    fill(a.x, a.y + radius - o, b.x, b.y - radius + o);
    if (radius > 0) {
        fill(a.x + radius - o, a.y, b.x - radius + o, a.y + radius);
        fill(a.x + radius - o, b.y - radius, b.x - radius + o, b.y);
        // The four corners, each a quarter disc in its square.
        const float pi = 3.14159265f;
        // from is the angle at which the quarter arc starts. Screen y points down, so angles run
        // clockwise: 0 is right, half pi is down, pi is left, and the top left corner spans pi to
        // 1.5 pi.
        struct Corner {
            ImVec2 center;
            float from;
        };
        for (Corner corner : {Corner{ImVec2(a.x + radius, a.y + radius), pi}, Corner{ImVec2(b.x - radius, a.y + radius), 1.5f * pi},
                              Corner{ImVec2(b.x - radius, b.y - radius), 0}, Corner{ImVec2(a.x + radius, b.y - radius), 0.5f * pi}}) {
            // Starting at the centre makes the closed path a wedge; the arc alone would leave out
            // the triangle between its ends and the centre.
            dl->PathLineTo(corner.center);
            // Half a pixel in: the smoothed edge then ends where the rectangles' hard edges are.
            dl->PathArcTo(corner.center, radius - 0.5f, corner.from, corner.from + 0.5f * pi, 12);
            dl->PathFillConvex(color);
        }
    }
    // The draw list goes on with its own state after a callback.
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// topLeft is the top of the glyphs, not of the line box, in canvas units like fontSize. Callers
// move it down by half the spare line height.
void TreeRenderer::Impl::DrawLine(std::string_view text, float fontSize, FontWeight weight, Vec2 topLeft, Color color,
                                  float alpha) {
    if (text.empty()) {
        return;
    }
    float px = fontSize * k;
    ImFont* font = FontFor(px, weight);
    if (!font) {
        return;
    }
    // The baked size itself when it is the one for this size (within an eighth of a pixel).
    if (std::abs(font->FontSize - px) <= 0.5f / bucketsPerPixel) {
        px = font->FontSize;
    }
    ImVec2 p = P(topLeft);
    // A whole-pixel origin is the other half of this: at a fractional position even glyphs of the
    // right size would be resampled.
    dl->AddText(font, px, ImVec2(std::round(p.x), std::round(p.y)), ToImColor(color, alpha), text.data(),
                text.data() + text.size());
}

void TreeRenderer::Impl::DrawText(const TextLabel& label, const Rect& r, float alpha) {
    const auto& lines = label.Lines();
    if (lines.empty() || label.color.a <= 0) {
        return;
    }
    // Heights follow the vertical world scale and line widths the horizontal one, so a node
    // stretched in one direction still aligns.
    float s = TextScale(label);
    float fs = label.EffectiveFontSize() * s;
    float lineHeight = label.LineHeight() * s;
    float block = lineHeight * static_cast<float>(lines.size());
    // The upper edge of the first line; the loop lowers it line by line. In a box 100 high at y 0,
    // two lines of 30 make a block of 60: centred, they start at 80 and 50.
    float top;
    switch (label.verticalAlign) {
    case VerticalAlign::Top: top = r.Top(); break;
    case VerticalAlign::Bottom: top = r.y + block; break;
    default: top = r.y + r.height / 2 + block / 2; break;
    }
    float sx = std::abs(label.WorldScale().x);
    for (const TextLine& line : lines) {
        float w = line.width * sx;
        float x = label.align == TextAlign::Left     ? r.x
                  : label.align == TextAlign::Right ? r.Right() - w
                                                    : r.x + (r.width - w) / 2;
        // The glyphs sit in the middle of their line box.
        float y = top - (lineHeight - fs) / 2;
        if (!Visible({x, top - lineHeight, w, lineHeight})) {
            // A skipped line still takes up its height, or the lines after it would move up.
            top -= lineHeight;
            continue;
        }
        // begin and end are offsets into the label's text, so the line is passed as a view,
        // without a copy.
        DrawLine(std::string_view(label.text).substr(line.begin, line.end - line.begin), fs, label.weight, {x, y},
                 label.color, alpha);
        top -= lineHeight;
    }
}

void TreeRenderer::Impl::DrawToggle(const Toggle& toggle, const Rect& r, float alpha) {
    float s = std::abs(toggle.WorldScale().y);
    // At scale 1, a row 50 high gives a track of 40 x 70 and a knob of 30, which leaves 5 around
    // it. From a height of 75 on, the track stays at 60.
    float trackH = std::min(r.height * 0.8f, 60 * s);
    float trackW = trackH * 1.75f;
    float pad = theme->gap * s;
    Rect track{r.Right() - pad - trackW, r.y + (r.height - trackH) / 2, trackW, trackH};
    auto [a, b] = PixelRect(track);
    Color trackColor = toggle.IsOn() ? theme->accent : theme->trackOff;
    dl->AddRectFilled(a, b, ToImColor(trackColor, alpha), Px(trackH / 2));
    float knob = trackH - 10 * s;
    // Half a track height in from either end is the centre of the rounded end, so the knob sits
    // concentric with it.
    float cx = toggle.IsOn() ? track.Right() - trackH / 2 : track.x + trackH / 2;
    dl->AddCircleFilled(P({cx, track.y + trackH / 2}), Px(knob / 2), ToImColor(theme->knob, alpha), 48);
    if (!toggle.label.empty()) {
        float fs = (toggle.fontSize > 0 ? toggle.fontSize : theme->bodySize) * s;
        float lineH = fs * theme->lineSpacing;
        // The line-height terms cancel out: the glyphs start half a font size above the middle of
        // the row. DrawDropdown() and DrawInputField() use the same sum.
        DrawLine(toggle.label, fs, FontWeight::Regular, {r.x + pad, r.y + r.height / 2 + lineH / 2 - (lineH - fs) / 2},
                 theme->text, alpha);
    }
}

void TreeRenderer::Impl::DrawSlider(const Slider& slider, const Rect& r, float alpha) {
    float s = std::abs(slider.WorldScale().y);
    float knob = slider.KnobDiameter() * s;
    float trackH = std::max(8 * s, knob * 0.22f);
    float cy = r.y + r.height / 2;
    // The knob's centre stops half a knob short of both ends, so the knob stays within the
    // rectangle. At 200 wide with a knob of 40 it travels from 20 to 180, and a value of 0.25 puts
    // it at 60.
    float left = r.x + knob / 2;
    float right = r.Right() - knob / 2;
    float x = left + (right - left) * slider.NormalizedValue();
    auto [a, b] = PixelRect({left, cy - trackH / 2, right - left, trackH});
    dl->AddRectFilled(a, b, ToImColor(theme->trackOff, alpha), Px(trackH / 2));
    auto [fa, fb] = PixelRect({left, cy - trackH / 2, x - left, trackH});
    // At the lowest value the filled part has no width and is left out.
    if (x > left) {
        dl->AddRectFilled(fa, fb, ToImColor(theme->accent, alpha), Px(trackH / 2));
    }
    dl->AddCircleFilled(P({x, cy}), Px(knob / 2), ToImColor(theme->knob, alpha), 48);
    if (slider.IsPressed()) {
        dl->AddCircle(P({x, cy}), Px(knob / 2 + 6 * s), ToImColor(theme->accent, alpha * 0.6f), 48, Px(4 * s));
    }
}

void TreeRenderer::Impl::DrawDropdown(const Dropdown& dropdown, const Rect& r, float alpha) {
    float s = std::abs(dropdown.WorldScale().y);
    float fs = (dropdown.fontSize > 0 ? dropdown.fontSize : theme->bodySize) * s;
    float pad = theme->gap * s;
    float icon = theme->iconSize * 0.6f * s;
    Rect iconRect{r.Right() - pad - icon, r.y + (r.height - icon) / 2, icon, icon};
    DrawIcon(Icon::ChevronDown, iconRect, 6 * s,
             ToImColor(theme->textMuted, alpha));
    float lineH = fs * theme->lineSpacing;
    // The three pads are those left of the caption, between caption and icon, and right of the
    // icon. At 300 wide with a pad of 10 and an icon of 24, the caption is cut at 256 and the icon
    // starts at 266.
    auto [a, b] = PixelRect({r.x + pad, r.y, r.width - 3 * pad - icon, r.height});
    dl->PushClipRect(a, b, true);
    DrawLine(dropdown.CaptionText(), fs, FontWeight::Regular, {r.x + pad, r.y + r.height / 2 + lineH / 2 - (lineH - fs) / 2},
             theme->text, alpha);
    dl->PopClipRect();
}

void TreeRenderer::Impl::DrawInputField(const InputField& field, const Rect& r, float alpha) {
    float s = std::abs(field.WorldScale().y);
    float fs = (field.fontSize > 0 ? field.fontSize : theme->bodySize) * s;
    float pad = theme->gap * s;
    float inner = std::max(0.0f, r.width - 2 * pad);
    float lineH = fs * theme->lineSpacing;
    float textTop = r.y + r.height / 2 + lineH / 2 - (lineH - fs) / 2;
    bool focused = field.IsFocused();
    if (focused) {
        auto [a, b] = PixelRect(r);
        // As in DrawBox(), the ring is moved in by half its thickness so that it stays within the
        // field.
        float t = std::max(1.0f, Px(theme->focusWidth * s));
        float radius = Px(field.cornerRadius * s);
        dl->AddRect(ImVec2(a.x + t / 2, a.y + t / 2), ImVec2(b.x - t / 2, b.y - t / 2), ToImColor(theme->accent, alpha),
                    std::max(0.0f, radius - t / 2), 0, t);
    }
    // The clip is half a pad wider than the text area on both sides, so a caret at either end of
    // the text is not cut off.
    auto [ca, cb] = PixelRect({r.x + pad / 2, r.y, r.width - pad, r.height});
    dl->PushClipRect(ca, cb, true);
    std::string shown = field.DisplayText();
    if (shown.empty()) {
        // The placeholder goes as soon as the field has the focus, before anything is typed.
        if (!focused && !field.placeholder.empty()) {
            DrawLine(field.placeholder, fs, FontWeight::Regular, {r.x + pad, textTop}, theme->placeholder, alpha);
        }
    }
    const ITextMetrics& metrics = runtime->TextMetrics();
    // DisplayCaret() is an offset into DisplayText(), so the two must be used together. The width
    // comes from the metrics the layout uses, at the unrounded font size.
    float caretX = metrics.Width(std::string_view(shown).substr(0, field.DisplayCaret()), fs, FontWeight::Regular);
    // The caret stays in view: long texts scroll to the left.
    float shift = std::max(0.0f, caretX - inner);
    if (!shown.empty()) {
        DrawLine(shown, fs, FontWeight::Regular, {r.x + pad - shift, textTop}, theme->text, alpha);
    }
    // The caret shows for the first half of a 1.06 period: at time 2.5 the remainder is 0.38 and
    // it is drawn, at 0.6 it is not.
    if (focused && std::fmod(runtime->Time(), 1.06) < 0.53) {
        float x = r.x + pad - shift + caretX;
        dl->AddLine(P({x, textTop}), P({x, textTop - fs}), ToImColor(theme->accent, alpha), std::max(1.0f, Px(3 * s)));
    }
    dl->PopClipRect();
}

SDL_Texture* TreeRenderer::Impl::TextureFor(const std::shared_ptr<const Bitmap>& bitmap) {
    // Dead entries must go before the lookup. A new bitmap can be given the address of a freed one
    // and would otherwise be shown with the old picture.
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.owner.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
    auto it = textures.find(bitmap.get());
    // The pixels were uploaded when the bitmap was first drawn; a change made to them later would
    // not show.
    if (it != textures.end()) {
        return it->second.texture;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, bitmap->Width(), bitmap->Height());
    // Nothing is stored on failure, so the next frame tries again; DrawImage() leaves the picture
    // out until then.
    if (!texture) {
        return nullptr;
    }
    SDL_UpdateTexture(texture, nullptr, bitmap->Bytes().data(), bitmap->Width() * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    textures[bitmap.get()] = {bitmap, texture};
    return texture;
}

// A sprite takes precedence over an icon, and an icon over the plain shape. The image's colour
// tints the sprite, and its alpha fades it.
void TreeRenderer::Impl::DrawImage(const Image& image, const Rect& r, float alpha) {
    if (image.color.a <= 0) {
        return;
    }
    ImU32 color = ToImColor(image.color, alpha);
    if (image.sprite && !image.sprite->Empty()) {
        Rect fit = r;
        if (image.preserveAspect) {
            float aspect = static_cast<float>(image.sprite->Width()) / static_cast<float>(image.sprite->Height());
            // Compares the box's proportions with the picture's to find the side that limits it: a
            // square picture in a 200 x 100 box is drawn 100 wide, moved in by 50. The lower bound
            // on the height avoids dividing by zero.
            if (r.width / std::max(r.height, 1e-6f) > aspect) {
                fit.width = r.height * aspect;
                fit.x = r.x + (r.width - fit.width) / 2;
            } else {
                fit.height = r.width / aspect;
                fit.y = r.y + (r.height - fit.height) / 2;
            }
        }
        if (SDL_Texture* texture = TextureFor(image.sprite)) {
            auto [a, b] = PixelRect(fit);
            dl->AddImage(reinterpret_cast<ImTextureID>(texture), a, b, ImVec2(0, 0), ImVec2(1, 1), color);
        }
        // Returns even without a texture, so a failed upload does not show as a solid box in the
        // tint colour.
        return;
    }
    if (image.icon != Icon::None) {
        DrawIcon(image.icon, r, image.iconStroke * std::abs(image.WorldScale().x), color);
        return;
    }
    auto [a, b] = PixelRect(r);
    ClampToView(a, b, Px(image.cornerRadius) + 4);
    // Rectangles at least 2 px each way take the fast fill. Ellipses and hairlines go on below,
    // since FillBox() rounds to whole pixels and could round a hairline away.
    if (b.x - a.x >= 2 && b.y - a.y >= 2 && image.shape == ImageShape::Rectangle) {
        FillBox(a, b, color, Px(image.cornerRadius * std::abs(image.WorldScale().x)));
        return;
    }
    // Hairlines (a curve's point bars, grid lines) are drawn at least two pixels wide and high,
    // centred: thinner, a stroke falls between pixel centres in places and breaks up into dots.
    constexpr float hairline = 2;
    if (b.x - a.x < hairline) {
        // A bar from 10 to 10.5 has its centre at 10.25 and is widened to 9.25 to 11.25, so it
        // keeps its place.
        float c = (a.x + b.x) / 2;
        a.x = c - hairline / 2;
        b.x = c + hairline / 2;
    }
    if (b.y - a.y < hairline) {
        float c = (a.y + b.y) / 2;
        a.y = c - hairline / 2;
        b.y = c + hairline / 2;
    }
    if (image.shape == ImageShape::Ellipse) {
        ImVec2 center((a.x + b.x) / 2, (a.y + b.y) / 2);
        float rx = (b.x - a.x) / 2, ry = (b.y - a.y) / 2;
        const int segments = 64;
        for (int i = 0; i < segments; ++i) {
            // Sixty-four points, 5.625 degrees apart, with separate radii for the two axes. The
            // closing point is not repeated because the fill joins the last point to the first.
            float t = 2 * 3.14159265f * static_cast<float>(i) / segments;
            dl->PathLineTo(ImVec2(center.x + rx * std::cos(t), center.y + ry * std::sin(t)));
        }
        dl->PathFillConvex(color);
        return;
    }
    dl->AddRectFilled(a, b, color, Px(image.cornerRadius * std::abs(image.WorldScale().x)));
}

void TreeRenderer::Impl::DrawIcon(Icon icon, const Rect& r, float stroke, ImU32 color) {
    // Icon points are fractions of the rectangle, with fy counted from the top down: in a 40 x 40
    // box at the origin, (0.5, 0.66) is canvas point (20, 13.6).
    auto at = [&](float fx, float fy) { return P({r.x + fx * r.width, r.Top() - fy * r.height}); };
    // At least one pixel, so that icons in a small window do not fade away.
    float t = std::max(1.0f, Px(stroke));
    switch (icon) {
    case Icon::None: break;
    case Icon::ChevronLeft: {
        ImVec2 pts[] = {at(0.64f, 0.18f), at(0.32f, 0.5f), at(0.64f, 0.82f)};
        dl->AddPolyline(pts, 3, color, 0, t);
        break;
    }
    case Icon::ChevronRight: {
        ImVec2 pts[] = {at(0.36f, 0.18f), at(0.68f, 0.5f), at(0.36f, 0.82f)};
        dl->AddPolyline(pts, 3, color, 0, t);
        break;
    }
    case Icon::ChevronDown: {
        ImVec2 pts[] = {at(0.18f, 0.34f), at(0.5f, 0.66f), at(0.82f, 0.34f)};
        dl->AddPolyline(pts, 3, color, 0, t);
        break;
    }
    case Icon::Check: {
        ImVec2 pts[] = {at(0.18f, 0.52f), at(0.42f, 0.76f), at(0.84f, 0.26f)};
        dl->AddPolyline(pts, 3, color, 0, t);
        break;
    }
    case Icon::Close:
        dl->AddLine(at(0.22f, 0.22f), at(0.78f, 0.78f), color, t);
        dl->AddLine(at(0.78f, 0.22f), at(0.22f, 0.78f), color, t);
        break;
    }
}

void TreeRenderer::Impl::DrawScrollBar(const ScrollView& view, const Rect& r, float alpha) {
    float max = view.MaxScroll();
    // Content that fits has nothing to scroll. This also keeps the division by max below from
    // being one by zero.
    if (max <= 0) {
        return;
    }
    float s = std::abs(view.WorldScale().y);
    float contentH = view.Content().size.y * s;
    // The thumb's share of the view equals the view's share of the content: 400 of 1600 gives 100.
    // The minimum keeps it visible on very long pages.
    float thumbH = std::max(48 * s, r.height * r.height / contentH);
    float t = view.ScrollOffset() / max;
    float width = 8 * s;
    float x = r.Right() - width - 6 * s;
    // The thumb travels the height less a gap of 6 at both ends and less its own length. With a
    // height of 400, a thumb of 100 and half the scroll done, its top is at 394 - 0.5 * 288 = 250
    // above the bottom, which centres it on 200.
    float top = r.Top() - 6 * s - t * (r.height - 12 * s - thumbH);
    auto [a, b] = PixelRect({x, top - thumbH, width, thumbH});
    dl->AddRectFilled(a, b, ToImColor(theme->scrollBar, alpha), Px(width / 2));
}

} // namespace Platform::Sdl
