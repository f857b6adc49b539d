/*
 * Turns changes of the enabled flag into OnEnable and OnDisable calls, with live recording which
 * state was last announced.
 */
#include "Platform/UI/Behaviour.h"

namespace Platform::UI {

void Behaviour::SetEnabled(bool value) {
    if (value == enabled) {
        return;
    }
    enabled = value;
    // On an inactive node only the flag changes.
    if (node.ActiveInHierarchy() && !node.IsDestroyed()) {
        SetLive(value);
    }
}

void Behaviour::SetLive(bool value) {
    if (value == live) {
        return;
    }
    live = value;
    if (value) {
        OnEnable();
    } else {
        OnDisable();
    }
}

} // namespace Platform::UI
