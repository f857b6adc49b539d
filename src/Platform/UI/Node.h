#pragma once
// One object of the retained UI tree. Screens and components build and hold nodes; the backend
// draws what they hold and turns the user's input into events on them. Every node has a name (its
// path of names from the canvas addresses it: "WelcomeScreen/Buttons/Settings"), an active flag, a
// placement in its parent, a colour and a font size; the node kinds add their own state.
//
// Placement, in canvas units with y up:
//   the anchor is a point of the parent's rectangle (0..1 on each axis, default its centre);
//   localPosition is where the node's pivot sits relative to that point (scaled by the parent);
//   the pivot is a point of the node's own rectangle (0..1, default its centre);
//   size is the unscaled size, scale multiplies it (and the children) around the pivot.
// A stretched axis takes the parent's size less the margins; a layout group on the parent places
// its children itself (see Panel.h). Unlike a layout group, nothing else ever moves a node. On a
// stretched axis localPosition moves the node from its stretched place (0 is at rest).
//
// Components (Behaviour.h) attach to nodes and get enable, disable, start and per-frame calls while
// their node is active in the hierarchy. Destroy() removes a node at the end of the frame.
#include "Platform/UI/Geometry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {
class Runtime;
}

namespace Platform::UI {

class Behaviour;
class Canvas;
struct PointerEvent;

enum class NodeKind { Panel, Text, Button, Toggle, Dropdown, Slider, InputField, Image, ScrollView };

// An axis that follows the parent's size, less the margins; capped by a maximum (0: none), the node
// is centred in the space it could have taken.
struct Stretch {
    bool horizontal = false;
    bool vertical = false;
    Padding margins;
    float maxWidth = 0;
    float maxHeight = 0;
};

// How a node takes part in its parent's layout group.
struct LayoutElement {
    // Placed by its own placement, not by the group (an overlay, a badge).
    bool ignore = false;
    // Share of the space left over along the group's direction (a spacer, a body that fills).
    float flexible = 0;
    // Width in a vertical group (height in a horizontal one); 0 spans the group.
    float crossSize = 0;
};

class Node {
public:
    explicit Node(std::string name);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual NodeKind Kind() const { return NodeKind::Panel; }

    const std::string& Name() const { return name; }
    void SetName(std::string newName) { name = std::move(newName); }

    // --- The tree ---------------------------------------------------------------------------
    Node* Parent() const { return parent; }
    // The canvas at the root of the tree, or null while the node is not part of one.
    virtual Canvas* GetCanvas() const;
    // The runtime of the canvas; std::logic_error while the node is not part of a canvas.
    Runtime& GetRuntime() const;

    // Creates a child of kind T (constructed from the name and `args`) as the last child.
    template <typename T, typename... Args>
    T& Add(std::string childName, Args&&... args) {
        static_assert(std::is_base_of_v<Node, T>, "children are nodes");
        auto child = std::make_unique<T>(std::move(childName), std::forward<Args>(args)...);
        T& ref = *child;
        Adopt(std::move(child));
        return ref;
    }
    // Makes `child` the last child of this node.
    Node& Adopt(std::unique_ptr<Node> child);
    // Moves this node under `newParent` as its last child. With worldPositionStays the node keeps
    // where it is drawn and its drawn scale.
    void SetParent(Node& newParent, bool worldPositionStays = false);
    // Moves this node to the end of its parent's children (drawn above its siblings).
    void SetAsLastSibling();

    const std::vector<std::unique_ptr<Node>>& Children() const { return children; }
    // The direct child of that name, or null.
    Node* Child(std::string_view childName) const;
    // The node at a path of names below this one: "Buttons/Settings". An empty segment matches any
    // depth: "WelcomeScreen//Settings" is the first "Settings" anywhere below "WelcomeScreen".
    // Null when there is none.
    Node* Find(std::string_view path) const;
    template <typename T>
    T* FindAs(std::string_view path) const {
        return dynamic_cast<T*>(Find(path));
    }
    // The names from the canvas down to this node, joined by "/".
    std::string Path() const;
    // Whether `other` is this node or below it.
    bool Contains(const Node& other) const;

    // --- Active flag --------------------------------------------------------------------------
    bool ActiveSelf() const { return activeSelf; }
    // Active, and every ancestor too, up to a canvas.
    bool ActiveInHierarchy() const;
    // Components of the subtree get OnEnable / OnDisable as their nodes come into or leave the
    // active hierarchy, at once.
    void SetActive(bool active);

    // --- Placement and look -------------------------------------------------------------------
    Vec2 localPosition;
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size;
    Vec2 scale{1, 1};
    Stretch stretch;
    LayoutElement layoutElement;

    // The fill colour of the node's box (of the text for text labels); fully transparent draws
    // nothing.
    Color color{0, 0, 0, 0};
    // Text size in canvas units; 0 uses the theme's body size.
    float fontSize = 0;
    float cornerRadius = 0;
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;
    // Whether the pointer hits this node (and it blocks what lies below). Interactive kinds are
    // targets; a panel can be made one to block input (a modal backdrop).
    bool raycastTarget = false;

    // The rectangle as drawn, in canvas coordinates (scales of the ancestors applied).
    Rect WorldRect() const;
    // The pivot as drawn.
    Vec2 WorldPosition() const;
    // Moves the node so that its pivot is drawn at `position`.
    void SetWorldPosition(Vec2 position);
    // The product of the scales from the canvas down to this node.
    Vec2 WorldScale() const;
    // Width and height of the unscaled rectangle.
    float Width() const { return size.x; }
    float Height() const { return size.y; }

    // --- Components ---------------------------------------------------------------------------
    // Creates a component T(node, args...) on this node; it gets OnEnable at once when the node
    // is active in the hierarchy.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Behaviour, T>, "components are behaviours");
        auto component = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *component;
        AttachComponent(std::move(component));
        return ref;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Behaviour>>& Components() const { return components; }

    // Removes the node (and its subtree) at the end of the frame; a node outside a canvas goes at
    // once. Nothing may keep a pointer to it past that point.
    void Destroy();
    bool IsDestroyed() const { return destroyed; }

    // --- Input (called by the event system) ---------------------------------------------------
    // Whether a pointer press here starts an interaction (buttons, fields...), as opposed to only
    // blocking what lies below.
    virtual bool IsInteractive() const { return false; }
    virtual void OnPointerEnter(const PointerEvent& e);
    virtual void OnPointerExit(const PointerEvent& e);
    virtual void OnPointerDown(const PointerEvent& e);
    virtual void OnPointerUp(const PointerEvent& e);
    // A press and release on the same node.
    virtual void OnClick(const PointerEvent& e);
    // The pointer moved while pressed on this node.
    virtual void OnDrag(const PointerEvent& e);
    // Wheel or trackpad scrolling over the node; true when it used the scrolling.
    virtual bool OnScroll(const PointerEvent& e);

    // Called by the canvas when the subtree is removed for good.
    void ReleaseSubtree();

protected:
    // The kinds that hold more state (selection, focus) drop it when they leave the active tree.
    virtual void OnLeaveActiveTree() {}

private:
    friend class Canvas;
    void AttachComponent(std::unique_ptr<Behaviour> component);
    void NotifyActivation(bool active);
    std::unique_ptr<Node> DetachFromParent();
    Rect ParentRect() const;

    std::string name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::unique_ptr<Behaviour>> components;
    bool activeSelf = true;
    bool destroyed = false;
};

} // namespace Platform::UI
