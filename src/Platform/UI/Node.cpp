/*
 * Keeps the tree of UI nodes: ownership, lookup by name, activation and world geometry. A parent
 * owns its children through unique_ptr while children point back with a raw parent pointer, which
 * the upward walks follow. A node counts as active only when its whole chain is active and ends in
 * a Canvas, and changes of that state are passed down to components by NotifyActivation. World
 * rectangles are computed afresh from the ancestors on each call, and destruction inside a canvas
 * is queued there.
 */
#include "Platform/UI/Node.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Canvas.h"

#include <algorithm>
#include <stdexcept>

namespace Platform::UI {

Node::Node(std::string name) : name(std::move(name)) {}

Node::~Node() = default;

Canvas* Node::GetCanvas() const {
    const Node* n = this;
    while (n->parent) {
        n = n->parent;
    }
    // The root answers for the whole tree. A root that runs this very code returns null, which
    // also stops it from calling itself endlessly.
    return n == this ? nullptr : n->GetCanvas();
}

Runtime& Node::GetRuntime() const {
    Canvas* canvas = GetCanvas();
    if (!canvas) {
        throw std::logic_error("the node '" + name + "' is not part of a canvas");
    }
    return canvas->OwnerRuntime();
}

// Takes ownership of `child`. Contains also holds for the node itself, so the check rejects
// self-adoption as well as cycles.
Node& Node::Adopt(std::unique_ptr<Node> child) {
    if (!child) {
        throw std::invalid_argument("child");
    }
    if (child->Contains(*this)) {
        throw std::invalid_argument("a node cannot become a child of its own subtree");
    }
    Node& ref = *child;
    child->parent = this;
    children.push_back(std::move(child));
    // Notified only once linked, because ActiveInHierarchy has to climb from the child to the
    // canvas.
    if (ref.ActiveInHierarchy()) {
        ref.NotifyActivation(true);
    }
    return ref;
}

// Hands ownership to the caller; dropping the result deletes the node. Nothing is notified here,
// so callers handle activation and event references themselves.
std::unique_ptr<Node> Node::DetachFromParent() {
    if (!parent) {
        return nullptr;
    }
    auto& siblings = parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // Ownership is moved out before the erase, which would otherwise delete this node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent = nullptr;
    return self;
}

void Node::SetParent(Node& newParent, bool worldPositionStays) {
    if (&newParent == parent) {
        return;
    }
    if (Contains(newParent)) {
        throw std::invalid_argument("a node cannot become a child of its own subtree");
    }
    // World placement, activity and canvas are read before detaching, since all of them depend on
    // the old parent chain.
    Vec2 world = WorldPosition();
    Vec2 worldScale = WorldScale();
    bool wasActive = ActiveInHierarchy();
    Canvas* oldCanvas = GetCanvas();
    std::unique_ptr<Node> self = DetachFromParent();
    // A node without a parent has no unique_ptr in the tree to move, so this throws before
    // anything has changed.
    if (!self) {
        throw std::logic_error("the node '" + name + "' is owned by nobody and cannot be moved");
    }
    self->parent = &newParent;
    newParent.children.push_back(std::move(self));
    if (worldPositionStays) {
        Vec2 ps = newParent.WorldScale();
        // A world scale of 2 under a parent of scale 4 becomes a local scale of 0.5. A parent axis
        // of scale 0 cannot be divided by, so 1 is used.
        scale = {ps.x != 0 ? worldScale.x / ps.x : 1, ps.y != 0 ? worldScale.y / ps.y : 1};
        SetWorldPosition(world);
    }
    bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive && oldCanvas) {
        oldCanvas->Events().Forget(*this);
    }
    // A move between two active places, or two inactive ones, triggers no activation handlers.
    if (wasActive != nowActive) {
        NotifyActivation(nowActive);
    }
}

void Node::SetAsLastSibling() {
    if (!parent) {
        return;
    }
    auto& siblings = parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // Moves this node to the end and keeps the others in order: A B C D with B chosen becomes A C
    // D B.
    std::rotate(it, it + 1, siblings.end());
}

Node* Node::Child(std::string_view childName) const {
    for (const auto& c : children) {
        if (c->name == childName && !c->destroyed) {
            return c.get();
        }
    }
    return nullptr;
}

namespace {

// Checks all direct children before descending, then searches one child's subtree completely
// before the next. A deep match under the first child thus wins over a shallower one under the
// second.
Node* FindDeep(const Node& node, std::string_view childName) {
    for (const auto& c : node.Children()) {
        if (c->Name() == childName && !c->IsDestroyed()) {
            return c.get();
        }
    }
    for (const auto& c : node.Children()) {
        if (Node* found = FindDeep(*c, childName)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// Segments are separated by "/", and an empty segment makes the next one match at any depth:
// "a//b" finds b anywhere below the direct child a, and a leading "/" searches the whole subtree.
// An empty path returns this node.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    bool deep = false;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty()) {
            deep = true;
            continue;
        }
        const Node* next = deep ? FindDeep(*current, segment) : current->Child(segment);
        if (!next) {
            return nullptr;
        }
        current = next;
        deep = false;
    }
    return const_cast<Node*>(current);
}

// The canvas contributes nothing, so a Button in Menu under the canvas gives "Menu/Button", a form
// that Find on the canvas accepts.
std::string Node::Path() const {
    if (!parent || dynamic_cast<const Canvas*>(this)) {
        return dynamic_cast<const Canvas*>(this) ? std::string() : name;
    }
    std::string above = parent->Path();
    return above.empty() ? name : above + "/" + name;
}

// A node contains itself; the parent checks in Adopt and SetParent depend on that.
bool Node::Contains(const Node& other) const {
    for (const Node* n = &other; n; n = n->parent) {
        if (n == this) {
            return true;
        }
    }
    return false;
}

bool Node::ActiveInHierarchy() const {
    const Node* n = this;
    while (n) {
        if (!n->activeSelf || n->destroyed) {
            return false;
        }
        if (!n->parent) {
            // A detached tree is never active, whatever its flags say.
            return dynamic_cast<const Canvas*>(n) != nullptr;
        }
        n = n->parent;
    }
    return false;
}

void Node::SetActive(bool active) {
    if (active == activeSelf) {
        return;
    }
    bool was = ActiveInHierarchy();
    activeSelf = active;
    bool now = ActiveInHierarchy();
    // The event system lets go of the subtree before any handler hears of the change. Under an
    // inactive ancestor only the flag changes, and no handler is called.
    if (was && !now) {
        if (Canvas* canvas = GetCanvas()) {
            canvas->Events().Forget(*this);
        }
    }
    if (was != now) {
        NotifyActivation(now);
    }
}

void Node::NotifyActivation(bool active) {
    // Handlers may add or move nodes while they run: work on copies of the lists.
    std::vector<Behaviour*> own;
    own.reserve(components.size());
    for (auto& c : components) {
        own.push_back(c.get());
    }
    std::vector<Node*> kids;
    kids.reserve(children.size());
    for (auto& c : children) {
        kids.push_back(c.get());
    }
    if (!active) {
        OnLeaveActiveTree();
    }
    for (Behaviour* b : own) {
        if (b->enabled) {
            // Activity is checked again for each component, because an earlier handler may have
            // switched this node off meanwhile.
            b->SetLive(active && ActiveInHierarchy());
        }
    }
    for (Node* k : kids) {
        // Skips children that a handler moved to another parent; SetParent has already dealt with
        // their activation.
        if (k->parent == this && k->activeSelf) {
            k->NotifyActivation(active && k->ActiveInHierarchy());
        }
    }
}

// `component` must not be null. It is stored before going live, so its handler already finds it
// among the node's components.
void Node::AttachComponent(std::unique_ptr<Behaviour> component) {
    Behaviour& ref = *component;
    components.push_back(std::move(component));
    if (ActiveInHierarchy()) {
        ref.SetLive(true);
    }
}

Rect Node::ParentRect() const {
    if (parent) {
        return parent->WorldRect();
    }
    return {-size.x / 2, -size.y / 2, size.x, size.y};
}

Vec2 Node::WorldScale() const {
    Vec2 s = scale;
    for (const Node* n = parent; n; n = n->parent) {
        s = s.Times(n->scale);
    }
    return s;
}

// The pivot point is found first, from the anchor or the stretch margins plus localPosition in
// parent scale; the rectangle is then laid around it. A root is centred on the origin.
Rect Node::WorldRect() const {
    if (!parent) {
        Vec2 s = scale;
        return {-size.x * s.x / 2, -size.y * s.y / 2, size.x * s.x, size.y * s.y};
    }
    Rect pr = ParentRect();
    Vec2 ps = parent->WorldScale();
    Vec2 ws = ps.Times(scale);
    float ax, ay, px, py;
    if (stretch.horizontal) {
        // Dividing by the parent's scale gives its unscaled width. A size capped below the free
        // room is centred in it: a parent 1000 wide, margins of 50 and a width of 600 leave 300
        // over, so the left edge lies at 50 + 150 = 200.
        float room = (ps.x != 0 ? pr.width / ps.x : 0) - stretch.margins.left - stretch.margins.right;
        ax = pr.x + (stretch.margins.left + std::max(0.0f, room - size.x) / 2 + pivot.x * size.x) * ps.x;
        px = pivot.x;
    } else {
        ax = pr.x + anchor.x * pr.width;
        px = pivot.x;
    }
    if (stretch.vertical) {
        float room = (ps.y != 0 ? pr.height / ps.y : 0) - stretch.margins.top - stretch.margins.bottom;
        ay = pr.y + (stretch.margins.bottom + std::max(0.0f, room - size.y) / 2 + pivot.y * size.y) * ps.y;
        py = pivot.y;
    } else {
        ay = pr.y + anchor.y * pr.height;
        py = pivot.y;
    }
    float wx = ax + localPosition.x * ps.x;
    float wy = ay + localPosition.y * ps.y;
    float w = size.x * ws.x;
    float h = size.y * ws.y;
    return {wx - px * w, wy - py * h, w, h};
}

Vec2 Node::WorldPosition() const {
    Rect r = WorldRect();
    return {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
}

// Shifts localPosition by the difference, so anchors and margins need no separate handling. Under
// a parent of scale 2, moving 50 to the right adds 25; an axis of scale 0 stays unchanged.
void Node::SetWorldPosition(Vec2 position) {
    Vec2 current = WorldPosition();
    Vec2 ps = parent ? parent->WorldScale() : Vec2(1, 1);
    localPosition.x += ps.x != 0 ? (position.x - current.x) / ps.x : 0;
    localPosition.y += ps.y != 0 ? (position.y - current.y) / ps.y : 0;
}

void Node::Destroy() {
    if (destroyed) {
        return;
    }
    if (Canvas* canvas = GetCanvas(); canvas && canvas != this) {
        // The node stays in the tree for now; the canvas takes over its removal.
        canvas->QueueDestroy(*this);
        return;
    }
    // Outside a canvas nothing draws or updates it: it goes at once.
    ReleaseSubtree();
    // The returned pointer is dropped, which deletes this node, so no member may be touched
    // afterwards. A node without a parent is only released and marked, and stays with its owner.
    if (parent) {
        DetachFromParent();
    }
}

// Runs from the leaves up: children are released before their parent's components, and each live
// component is switched off before OnDestroy. The lists are walked in place, so these handlers
// must not add or remove children or components of the node.
void Node::ReleaseSubtree() {
    for (auto& c : children) {
        c->ReleaseSubtree();
    }
    for (auto& c : components) {
        if (c->live) {
            c->SetLive(false);
        }
        c->OnDestroy();
    }
    destroyed = true;
}

void Node::OnPointerEnter(const PointerEvent& e) {
    for (auto& c : components) {
        c->OnPointerEnter(e);
    }
}
void Node::OnPointerExit(const PointerEvent& e) {
    for (auto& c : components) {
        c->OnPointerExit(e);
    }
}
void Node::OnPointerDown(const PointerEvent& e) {
    for (auto& c : components) {
        c->OnPointerDown(e);
    }
}
void Node::OnPointerUp(const PointerEvent& e) {
    for (auto& c : components) {
        c->OnPointerUp(e);
    }
}
// Clicks, drags and scrolls are not passed to components here, unlike the four pointer events
// above; a node type overrides these to react, as InputField does with OnClick.
void Node::OnClick(const PointerEvent&) {}
void Node::OnDrag(const PointerEvent&) {}
bool Node::OnScroll(const PointerEvent&) { return false; }

} // namespace Platform::UI
