#pragma once
// A drop-down of instruction videos: choosing one plays it from its start on the scene's video
// player. The scene gives the names and their clips (names[i] labels clips[i]); no video ships
// with the desktop application, so the list is empty and the selector hides itself (its node):
// no control that does nothing.
//
// Node paths: the component's node, and its drop-down "List".
#include "Platform/UI/Behaviour.h"

#include <string>
#include <vector>

namespace Platform {
class IVideoPlayer;
}
namespace Platform::UI {
class Dropdown;
}

namespace Lanternfig::UI {

class VideoSelector : public Platform::UI::Behaviour {
public:
    VideoSelector(Platform::UI::Node& node, Platform::UI::Dropdown& list);
    // A labelled drop-down under `parent` (named "Videos") with the component.
    static VideoSelector& Create(Platform::UI::Node& parent);

    std::vector<std::string> names;
    std::vector<std::string> clips;
    Platform::IVideoPlayer* player = nullptr;
    Platform::UI::Dropdown* list;

    // What the component does when it is made, again after the scene gave names and clips: the
    // names become the options and the first is chosen (shown only when there is one).
    void Setup();
    // Plays clips[value] from its start.
    void DropdownChanged(int value);
};

} // namespace Lanternfig::UI
