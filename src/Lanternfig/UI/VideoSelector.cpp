/*
 * Connects a drop-down to a video player by index: the chosen position picks the entry of `clips`
 * to play. The constructor runs Setup while `names` is still empty, which hides the node, so Setup
 * must be called again once the lists are filled.
 */
#include "Lanternfig/UI/VideoSelector.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/IVideoPlayer.h"
#include "Platform/UI/Dropdown.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::Widgets;

VideoSelector::VideoSelector(Node& node, Dropdown& list) : Behaviour(node), list(&list) {
    list.onValueChanged.Add([this](int value) { DropdownChanged(value); });
    Setup();
}

VideoSelector& VideoSelector::Create(Node& parent) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& holder = Widgets::Column(parent, "Videos", t.smallGap);
    Widgets::Label(holder, "Heading", "Instruction video", Helpers::TextStyle::Body);
    Dropdown& list = Widgets::Dropdown(holder, "List", {});
    return holder.AddComponent<VideoSelector>(list);
}

void VideoSelector::Setup() {
    LANTERNFIG_TRACE();
    list->options = names;
    // Set without notifying, so filling the list does not start the first video.
    list->SetValueWithoutNotify(0);
    GetNode().SetActive(!names.empty());
}

void VideoSelector::DropdownChanged(int value) {
    LANTERNFIG_TRACE(value);
    // The limit is the number of clips, not of names: with three names and two clips, choosing
    // index 2 does nothing.
    if (!player || value < 0 || static_cast<std::size_t>(value) >= clips.size()) {
        return;
    }
    player->Stop();
    player->SetSource(clips[static_cast<std::size_t>(value)]);
    player->SetTime(0);
    player->Play();
}

} // namespace Lanternfig::UI
