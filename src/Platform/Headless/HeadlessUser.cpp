/*
 * Follows the backend's input calls with a Step, so a script can look at the effect as soon as the
 * call returns. ScrollTo queues no input: it sets the scroll offset directly and then steps. The
 * backend is held by reference and must outlive this object.
 */
#include "Platform/Headless/HeadlessUser.h"

#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/UI/ScrollView.h"

#include <stdexcept>

namespace Platform::Headless {

HeadlessUser::HeadlessUser(HeadlessBackend& app, float actionFrameTime) : app(app), actionFrameTime(actionFrameTime) {}

Runtime& HeadlessUser::GetRuntime() {
    return app.GetRuntime();
}

void HeadlessUser::Frames(int count, float deltaTime) {
    app.Steps(count, deltaTime);
}

void HeadlessUser::Click(const std::string& path) {
    app.Click(path);
    app.Step(actionFrameTime);
}

void HeadlessUser::ScrollTo(const std::string& path) {
    app.GetRuntime().Layout();
    UI::Node& node = app.Find(path);
    if (!node.ActiveInHierarchy()) {
        throw std::logic_error(path + " is not shown");
    }
    // The search starts at the parent, so a node that is itself a scroll view is moved within the
    // one around it.
    UI::ScrollView* view = UI::ScrollView::Enclosing(node.Parent());
    if (!view) {
        return;
    }
    UI::Rect area = view->WorldRect();
    UI::Rect target = node.WorldRect();
    // Already wholly inside the area: nothing moves and no frame is run.
    if (target.Bottom() >= area.Bottom() && target.Top() <= area.Top()) {
        return;
    }
    // Content moves up as the offset grows; the offset is in the view's own units.
    float scale = view->WorldScale().y;
    float areaMiddle = area.Center().y;
    float nodeMiddle = target.Center().y;
    // Divides the world distance by the scale: middles at 500 and 200 with scale 2 add 150. A zero
    // scale counts as 1 to avoid dividing by zero.
    view->SetScrollOffset(view->ScrollOffset() + (areaMiddle - nodeMiddle) / (scale != 0 ? scale : 1.0f));
    app.Step(actionFrameTime);
}

void HeadlessUser::Type(const std::string& text) {
    app.Type(text);
    app.Step(actionFrameTime);
}

void HeadlessUser::Press(Key key) {
    app.Press(key);
    app.Step(actionFrameTime);
}

void HeadlessUser::Screenshot(const std::filesystem::path& file) {
    app.Screenshot(file);
}

} // namespace Platform::Headless
