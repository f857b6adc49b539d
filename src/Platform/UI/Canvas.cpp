#include "Platform/UI/Canvas.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Behaviour.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace Platform::UI {

Canvas::Canvas(Runtime& runtime) : Node("Canvas"), runtime(runtime), events(*this) {
    overlay = &Add<Node>("Overlay");
    overlay->stretch = {true, true, {}};
}

Canvas::~Canvas() {
    // Components are told that they go, while the runtime they may use still exists.
    ReleaseSubtree();
}

void Canvas::UpdateComponents() {
    // The list is taken first: components may add, move or destroy nodes while they update.
    snapshot.clear();
    std::function<void(Node&)> collect = [&](Node& node) {
        if (!node.ActiveSelf() || node.IsDestroyed()) {
            return;
        }
        for (const auto& c : node.Components()) {
            if (c->Enabled()) {
                snapshot.push_back(c.get());
            }
        }
        for (const auto& child : node.Children()) {
            if (child.get() != overlay) {
                collect(*child);
            }
        }
    };
    collect(*this);
    collect(*overlay);
    // Start runs for every component before the first Update of any of them this frame.
    for (Behaviour* b : snapshot) {
        if (!b->started && b->IsActiveAndEnabled() && !b->GetNode().IsDestroyed()) {
            b->started = true;
            try {
                b->Start();
            } catch (...) {
                ReportException("Start");
            }
        }
    }
    for (Behaviour* b : snapshot) {
        if (b->IsActiveAndEnabled() && !b->GetNode().IsDestroyed()) {
            try {
                b->Update();
            } catch (...) {
                ReportException("Update");
            }
        }
    }
    snapshot.clear();
}

void Canvas::QueueDestroy(Node& node) {
    if (std::find(pendingDestroy.begin(), pendingDestroy.end(), &node) == pendingDestroy.end()) {
        pendingDestroy.push_back(&node);
    }
}

void Canvas::RemoveDestroyed() {
    // Leaving may destroy more (a drop-down closes its list): repeat until nothing is pending.
    while (!pendingDestroy.empty()) {
        std::vector<Node*> batch;
        batch.swap(pendingDestroy);
        // A node whose ancestor goes in the same batch goes with it: only the topmost ones are
        // removed, and which those are is decided before anything is freed.
        std::vector<Node*> roots;
        for (Node* node : batch) {
            bool coveredByAncestor = false;
            for (Node* other : batch) {
                if (other != node && other->Contains(*node)) {
                    coveredByAncestor = true;
                }
            }
            if (!coveredByAncestor && !node->IsDestroyed() &&
                std::find(roots.begin(), roots.end(), node) == roots.end()) {
                roots.push_back(node);
            }
        }
        for (Node* node : roots) {
            if (node->ActiveInHierarchy()) {
                events.Forget(*node);
                node->NotifyActivation(false);
            }
            events.Forget(*node);
            node->ReleaseSubtree();
            // Handlers that ran just now may have queued parts of this subtree: they go with it.
            std::erase_if(pendingDestroy, [node](Node* p) { return node->Contains(*p); });
            node->DetachFromParent();
        }
    }
}

void Canvas::ReportException(const char* where) {
    runtime.ReportException(std::current_exception(), where);
}

} // namespace Platform::UI
