/*
 * Shows progress as a page title, a percentage and a row of step markers. The constructor copies
 * the done and not-done looks from the first and last markers, and each percentage change repaints
 * the whole row from these two copies. They have to be taken before the first repaint, which
 * overwrites the markers they came from.
 */
#include "Lanternfig/UI/ProgressIndicator.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Utilities/NumberText.h"

#include <stdexcept>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::Widgets;

ProgressIndicator::ProgressIndicator(Node& node, TextLabel& page, std::vector<Image*> markers, TextLabel& percentage)
    : Behaviour(node), page(&page), markers(std::move(markers)), percentage(&percentage) {
    // The member is tested through this-> because the parameter of the same name has been moved
    // from and is empty by now.
    if (this->markers.empty() || !this->markers.front() || !this->markers.back()) {
        throw std::invalid_argument("markers: a progress indicator needs at least one marker");
    }
    yes = LookOf(*this->markers.front());
    no = LookOf(*this->markers.back());
}

// A count of 0 ends in the constructor's exception, after the nodes were added to the parent. With
// a count of 1 the single marker supplies both looks, so it appears done at any value.
ProgressIndicator& ProgressIndicator::Create(Node& parent, int count) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& holder = Widgets::Column(parent, "ProgressIndicator", t.smallGap);
    TextLabel& title = Widgets::Label(holder, "Page", "", Helpers::TextStyle::Heading);
    title.align = TextAlign::Center;
    TextLabel& percent = Widgets::Label(holder, "Percentage", "", Helpers::TextStyle::Caption);
    percent.align = TextAlign::Center;
    Panel& row = holder.Add<Panel>("Markers");
    row.Row(t.smallGap);
    row.size = {0, 14};
    std::vector<Image*> marks;
    for (int i = 0; i < count; ++i) {
        Image& marker = row.Add<Image>("Marker " + std::to_string(i));
        marker.layoutElement.flexible = 1;
        marker.cornerRadius = 7;
        // The first marker shows the done look, the last the one not done.
        marker.color = i == 0 ? t.accent : t.trackOff;
        marks.push_back(&marker);
    }
    return holder.AddComponent<ProgressIndicator>(title, marks, percent);
}

ProgressIndicator::Look ProgressIndicator::LookOf(const Image& image) {
    return {image.sprite, image.color, image.icon, image.shape};
}

bool ProgressIndicator::IsDone(int i, int n, int value) {
    // A marker is done once the value reaches the end of its share, rounded down. With n = 3 the
    // thresholds are 33, 66 and 100, so 66 marks the first two and 99 still leaves the last one
    // open.
    return value >= 100 * (i + 1) / n;
}

void ProgressIndicator::SetAll(const std::string& pageText, int value) {
    LANTERNFIG_TRACE(pageText, value);
    page->text = pageText;
    SetPercentage(value);
}

void ProgressIndicator::SetPercentage(int value) {
    LANTERNFIG_TRACE(value);
    percentage->text = Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(value)) +
                       Language::Locale::Active().ProgressPercentage();
    int n = static_cast<int>(markers.size());
    for (int i = 0; i < n; ++i) {
        const Look& look = IsDone(i, n, value) ? yes : no;
        Image* m = markers[static_cast<std::size_t>(i)];
        m->sprite = look.sprite;
        m->color = look.color;
        m->icon = look.icon;
        m->shape = look.shape;
    }
}

} // namespace Lanternfig::UI
