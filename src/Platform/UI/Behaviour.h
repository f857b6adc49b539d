#pragma once
// A component on a node: the unit of behaviour of screens and visual helpers. Its calls, all on the
// frame loop:
//   the constructor        when it is added ("at creation");
//   OnEnable / OnDisable   when its node enters or leaves the active hierarchy, or the component
//                          is enabled or disabled, at once;
//   Start                  before its first Update;
//   Update                 once a frame while enabled and its node is active in the hierarchy;
//   OnPointer...           pointer events on its node (for button feedback);
//   OnDestroy              when its node is removed.
#include "Platform/UI/Node.h"

namespace Platform {
class Runtime;
}

namespace Platform::UI {

struct PointerEvent;

class Behaviour {
public:
    explicit Behaviour(Node& node) : node(node) {}
    virtual ~Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    Node& GetNode() const { return node; }
    Runtime& GetRuntime() const { return node.GetRuntime(); }

    bool Enabled() const { return enabled; }
    // Enabling or disabling calls OnEnable / OnDisable when the node is active in the hierarchy.
    void SetEnabled(bool value);
    // Enabled and the node active in the hierarchy: Update runs.
    bool IsActiveAndEnabled() const { return enabled && node.ActiveInHierarchy(); }

    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}

    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}

private:
    friend class Node;
    friend class Canvas;
    // Keeps OnEnable and OnDisable paired whatever the order of node and component changes.
    void SetLive(bool live);

    Node& node;
    bool enabled = true;
    bool live = false;
    bool started = false;
};

} // namespace Platform::UI
