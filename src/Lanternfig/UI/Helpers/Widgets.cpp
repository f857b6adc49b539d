/*
 * Makes the application's controls as child nodes: a maker adds the node to its parent, sets it up
 * and returns a reference, leaving events and further layout to the caller. Themed values come
 * from ThemeOf and are assigned once, at creation, so nothing here follows a theme that changes
 * later. For the same reason a parent should already be under its canvas when a control is made,
 * or the standard theme is used. The larger makers also add named parts such as "Hover" and
 * "Label", which ButtonImagizer receives by pointer.
 */
#include "Lanternfig/UI/Helpers/Widgets.h"

#include "Lanternfig/UI/Helpers/ButtonImagizer.h"
#include "Platform/UI/Canvas.h"

namespace Lanternfig::UI::Helpers {

using namespace Platform::UI;

const Theme& Widgets::ThemeOf(const Node& node) {
    // One default theme, shared by all calls, stands in for nodes that have no canvas, so callers
    // get a valid reference in either case.
    static const Theme standard;
    Canvas* canvas = node.GetCanvas();
    return canvas ? canvas->theme : standard;
}

void Widgets::Style(TextLabel& label, TextStyle style) {
    const Theme& t = ThemeOf(label);
    // Spacing, weight and colour are reset before the switch, so restyling a label leaves nothing
    // behind from its former style: going from Title to Body drops the bold weight and the 1.2
    // spacing. Alignment is not touched.
    label.lineSpacing = t.lineSpacing;
    label.weight = FontWeight::Regular;
    label.color = t.text;
    switch (style) {
    case TextStyle::Display:
        label.fontSize = t.displaySize;
        label.weight = FontWeight::Bold;
        label.lineSpacing = 1.15f;
        break;
    case TextStyle::Title:
        label.fontSize = t.titleSize;
        label.weight = FontWeight::Bold;
        label.lineSpacing = 1.2f;
        break;
    case TextStyle::Heading:
        label.fontSize = t.headingSize;
        label.weight = FontWeight::Bold;
        break;
    case TextStyle::Body: label.fontSize = t.bodySize; break;
    case TextStyle::Muted:
        label.fontSize = t.bodySize;
        label.color = t.textMuted;
        break;
    case TextStyle::Caption:
        label.fontSize = t.captionSize;
        label.color = t.textMuted;
        break;
    }
}

TextLabel& Widgets::Label(Node& parent, std::string name, std::string text, TextStyle style) {
    TextLabel& label = parent.Add<TextLabel>(std::move(name), std::move(text));
    Style(label, style);
    // The height of 0 set below is just a start; autoHeight replaces it with that of the text
    // wrapped at the label's width.
    label.autoHeight = true;
    label.verticalAlign = VerticalAlign::Top;
    label.size = {ThemeOf(parent).contentMaxWidth, 0};
    return label;
}

Button& Widgets::Button(Node& parent, std::string name, std::string text, ButtonStyle style) {
    const Theme& t = ThemeOf(parent);
    // The full name is needed because inside this class plain Button means the function, not the
    // type. Toggle, Dropdown and Slider below do the same.
    Platform::UI::Button& button = parent.Add<Platform::UI::Button>(std::move(name));
    button.size = {t.contentMaxWidth, t.buttonHeight};
    button.cornerRadius = t.cornerRadius;
    // Secondary keeps this colour; the other two styles replace it.
    Color textColor = t.text;
    switch (style) {
    case ButtonStyle::Primary:
        button.color = t.accent;
        textColor = t.onAccent;
        break;
    case ButtonStyle::Secondary:
        button.color = t.surfaceRaised;
        button.outlineColor = t.outline;
        button.outlineWidth = t.outlineWidth;
        break;
    case ButtonStyle::Text:
        // Fully transparent, so just the label shows until the hover or pressed image appears.
        button.color = Color(0, 0, 0, 0);
        textColor = t.accent;
        break;
    }
    // Hover and pressed are added before the label so that they tint the button beneath its text.
    // The white is stronger on Primary, whose fill is the accent colour.
    Image& hover = button.Add<Image>("Hover");
    hover.stretch = {true, true, {}};
    hover.color = style == ButtonStyle::Primary ? Color(1, 1, 1, 0.14f) : Color(1, 1, 1, 0.06f);
    hover.cornerRadius = t.cornerRadius;
    Image& pressed = button.Add<Image>("Pressed");
    pressed.stretch = {true, true, {}};
    pressed.color = Color(0, 0, 0, 0.18f);
    pressed.cornerRadius = t.cornerRadius;
    TextLabel& label = button.Add<TextLabel>("Label", std::move(text));
    label.stretch = {true, true, Padding(t.gap, t.gap, 0, 0)};
    label.align = TextAlign::Center;
    label.verticalAlign = VerticalAlign::Middle;
    label.fontSize = t.buttonTextSize;
    label.weight = style == ButtonStyle::Text ? FontWeight::Regular : FontWeight::Bold;
    label.color = textColor;
    label.lineSpacing = 1.15f;
    auto& imagizer = button.AddComponent<ButtonImagizer>(&label, &hover, &pressed, nullptr, &button);
    // The black mixed in has the text's own alpha, so pressing darkens the label by 12 percent
    // without changing its opacity.
    imagizer.pressedColor = textColor.Mix(Color(0, 0, 0, textColor.a), 0.12f);
    return button;
}

Button& Widgets::IconButton(Node& parent, std::string name, Icon icon) {
    const Theme& t = ThemeOf(parent);
    Platform::UI::Button& button = parent.Add<Platform::UI::Button>(std::move(name));
    button.size = {t.buttonHeight, t.buttonHeight};
    // Half the side of the square as radius makes the button, and both feedback images, a circle.
    button.cornerRadius = t.buttonHeight / 2;
    button.color = Color(0, 0, 0, 0);
    Image& hover = button.Add<Image>("Hover");
    hover.stretch = {true, true, {}};
    hover.color = Color(1, 1, 1, 0.08f);
    hover.cornerRadius = t.buttonHeight / 2;
    Image& pressed = button.Add<Image>("Pressed");
    pressed.stretch = {true, true, {}};
    pressed.color = Color(1, 1, 1, 0.14f);
    pressed.cornerRadius = t.buttonHeight / 2;
    Image& glyph = button.Add<Image>("Icon");
    glyph.size = {t.iconSize, t.iconSize};
    glyph.icon = icon;
    glyph.color = t.text;
    glyph.iconStroke = 7;
    // There is no text here, so the label argument is null; the glyph keeps its colour while the
    // images give the feedback.
    button.AddComponent<ButtonImagizer>(nullptr, &hover, &pressed, nullptr, &button);
    return button;
}

Toggle& Widgets::Toggle(Node& parent, std::string name, std::string label) {
    const Theme& t = ThemeOf(parent);
    Platform::UI::Toggle& toggle = parent.Add<Platform::UI::Toggle>(std::move(name), std::move(label));
    toggle.size = {t.contentMaxWidth, t.rowHeight};
    toggle.color = t.surface;
    toggle.cornerRadius = t.cornerRadius;
    toggle.fontSize = t.bodySize;
    return toggle;
}

Dropdown& Widgets::Dropdown(Node& parent, std::string name, std::vector<std::string> options) {
    const Theme& t = ThemeOf(parent);
    Platform::UI::Dropdown& dropdown = parent.Add<Platform::UI::Dropdown>(std::move(name));
    dropdown.options = std::move(options);
    dropdown.size = {t.contentMaxWidth, t.fieldHeight};
    dropdown.color = t.surfaceRaised;
    dropdown.outlineColor = t.outline;
    dropdown.outlineWidth = t.outlineWidth;
    dropdown.cornerRadius = t.smallCornerRadius;
    dropdown.fontSize = t.bodySize;
    return dropdown;
}

Slider& Widgets::Slider(Node& parent, std::string name, float minValue, float maxValue, bool wholeNumbers) {
    const Theme& t = ThemeOf(parent);
    Platform::UI::Slider& slider = parent.Add<Platform::UI::Slider>(std::move(name));
    slider.minValue = minValue;
    slider.maxValue = maxValue;
    slider.wholeNumbers = wholeNumbers;
    // The range is set first, then the value is put at its lower end, so a slider from 20 to 80
    // starts at 20 and not at a value outside it.
    slider.SetValueWithoutNotify(minValue);
    slider.size = {t.contentMaxWidth, t.sliderHeight};
    return slider;
}

InputField& Widgets::TextField(Node& parent, std::string name, std::string placeholder, ContentType type) {
    const Theme& t = ThemeOf(parent);
    InputField& field = parent.Add<InputField>(std::move(name));
    field.placeholder = std::move(placeholder);
    field.contentType = type;
    field.size = {t.contentMaxWidth, t.fieldHeight};
    field.color = t.surfaceRaised;
    field.outlineColor = t.outline;
    field.outlineWidth = t.outlineWidth;
    field.cornerRadius = t.smallCornerRadius;
    field.fontSize = t.bodySize;
    return field;
}

Panel& Widgets::Column(Node& parent, std::string name, float spacing) {
    Panel& panel = parent.Add<Panel>(std::move(name));
    // A negative spacing, the default, means the theme's gap; 0 is a real value and packs the
    // children tightly. Row reads its spacing the same way.
    panel.Column(spacing < 0 ? ThemeOf(parent).gap : spacing);
    panel.layout.fitContent = true;
    return panel;
}

Panel& Widgets::Row(Node& parent, std::string name, float spacing) {
    const Theme& t = ThemeOf(parent);
    Panel& panel = parent.Add<Panel>(std::move(name));
    panel.Row(spacing < 0 ? t.gap : spacing);
    // Unlike Column, a row has a fixed size and does not fit its content.
    panel.size = {t.contentMaxWidth, t.buttonHeight};
    return panel;
}

Panel& Widgets::Card(Node& parent, std::string name) {
    const Theme& t = ThemeOf(parent);
    Panel& panel = parent.Add<Panel>(std::move(name));
    // The padding is wider than the gap between children, so the content reads as one group inside
    // the box.
    panel.Column(t.gap, Padding(t.gap + t.smallGap));
    panel.layout.fitContent = true;
    panel.color = t.surface;
    panel.cornerRadius = t.cornerRadius;
    return panel;
}

Panel& Widgets::Backdrop(Node& parent, std::string name) {
    Panel& backdrop = parent.Add<Panel>(std::move(name));
    backdrop.stretch = {true, true, {}};
    backdrop.color = ThemeOf(parent).scrim;
    // Makes the backdrop catch pointer hits, so clicks do not reach the screens beneath it.
    backdrop.raycastTarget = true;
    return backdrop;
}

Panel& Widgets::OverlayBox(Node& backdrop, float width, float spacing) {
    const Theme& t = ThemeOf(backdrop);
    Panel& box = backdrop.Add<Panel>("Box");
    // Only the width is fixed; the height of 0 grows through fitContent.
    box.size = {width, 0};
    box.Column(spacing, Padding(t.margin));
    box.layout.fitContent = true;
    box.color = t.surfaceRaised;
    box.cornerRadius = t.cornerRadius;
    box.outlineColor = t.outline;
    box.outlineWidth = t.outlineWidth;
    // The box catches hits itself, so a click on its empty parts does not land on the backdrop.
    box.raycastTarget = true;
    return box;
}

Panel& Widgets::Spacer(Node& parent, std::string name, float share) {
    Panel& panel = parent.Add<Panel>(std::move(name));
    // Shares are relative: spacers of 1 and 2 in one column split the free space as one third and
    // two thirds.
    panel.layoutElement.flexible = share;
    return panel;
}

Panel& Widgets::Gap(Node& parent, std::string name, float height) {
    Panel& panel = parent.Add<Panel>(std::move(name));
    // A width of 0 is enough, since the panel is there for its height.
    panel.size = {0, height};
    return panel;
}

ScrollView& Widgets::ScrollArea(Node& parent, std::string name) {
    ScrollView& view = parent.Add<ScrollView>(std::move(name));
    // Takes the free height of a column, so longer content scrolls instead of pushing later
    // siblings away.
    view.layoutElement.flexible = 1;
    view.Content().layout.spacing = ThemeOf(parent).gap;
    return view;
}

} // namespace Lanternfig::UI::Helpers
