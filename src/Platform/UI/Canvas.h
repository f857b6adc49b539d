#pragma once
// The root of the UI tree: as tall as the reference resolution and as wide as the window's aspect
// makes it, centred on (0, 0). It holds the theme, the event system and the overlay (a layer drawn
// and hit above every other child, for open lists), runs the components once a frame, and removes
// destroyed nodes at the end of the frame.
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/Theme.h"

#include <memory>
#include <vector>

namespace Platform {
class Runtime;
}

namespace Platform::UI {

class Behaviour;

class Canvas : public Node {
public:
    explicit Canvas(Runtime& runtime);
    ~Canvas() override;

    Canvas* GetCanvas() const override { return const_cast<Canvas*>(this); }
    Runtime& OwnerRuntime() const { return runtime; }

    Theme theme;

    EventSystem& Events() { return events; }
    const EventSystem& Events() const { return events; }
    // The layer above everything else.
    Node& Overlay() const { return *overlay; }

    // Frame steps, called by the runtime.
    void UpdateComponents();
    void RemoveDestroyed();
    void QueueDestroy(Node& node);
    // Reports an exception of a component or handler; the frame goes on.
    void ReportException(const char* where);

private:
    Runtime& runtime;
    EventSystem events;
    Node* overlay;
    std::vector<Node*> pendingDestroy;
    std::vector<Behaviour*> snapshot;
};

} // namespace Platform::UI
