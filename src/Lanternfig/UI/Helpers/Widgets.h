#pragma once
// The controls of every screen, made in the application's look: each function creates one node
// (with its parts) under `parent`, sized and coloured from the canvas theme, ready for a column or
// row layout. Screens build themselves from these so that every screen looks the same.
//
//     auto& column = Widgets::Column(root, "Body");
//     Widgets::Label(column, "Intro", "Place the microphone...", TextStyle::Body);
//     auto& next = Widgets::PrimaryButton(column, "Next", "Next");
//     next.onClick.Add([this] { OnNext(); });
#include "Platform/UI/Button.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TextLabel.h"
#include "Platform/UI/Theme.h"
#include "Platform/UI/Toggle.h"

#include <string>
#include <vector>

namespace Lanternfig::UI::Helpers {

enum class TextStyle {
    // The application's name on the welcome screen.
    Display,
    // A screen's title in its header.
    Title,
    // A section heading.
    Heading,
    // Running text.
    Body,
    // Secondary running text (hints, explanations).
    Muted,
    // Small print: the version, units.
    Caption,
};

enum class ButtonStyle {
    // The screen's main action: filled with the accent colour.
    Primary,
    // Other actions: a raised surface with an outline.
    Secondary,
    // A quiet action without a box (Back, Quit).
    Text,
};

class Widgets {
public:
    static const Platform::UI::Theme& ThemeOf(const Platform::UI::Node& node);

    // A text label that takes the height of its wrapped text in a column.
    static Platform::UI::TextLabel& Label(Platform::UI::Node& parent, std::string name, std::string text,
                                          TextStyle style = TextStyle::Body);
    // Applies a text style to an existing label.
    static void Style(Platform::UI::TextLabel& label, TextStyle style);

    // A button with a centred label (child "Label") and the press feedback of ButtonImagizer
    // (children "Hover" and "Pressed").
    static Platform::UI::Button& Button(Platform::UI::Node& parent, std::string name, std::string text,
                                        ButtonStyle style = ButtonStyle::Secondary);
    static Platform::UI::Button& PrimaryButton(Platform::UI::Node& parent, std::string name, std::string text) {
        return Button(parent, std::move(name), std::move(text), ButtonStyle::Primary);
    }
    // A square button showing an icon (child "Icon").
    static Platform::UI::Button& IconButton(Platform::UI::Node& parent, std::string name, Platform::UI::Icon icon);

    // A row with a label and a switch.
    static Platform::UI::Toggle& Toggle(Platform::UI::Node& parent, std::string name, std::string label);
    static Platform::UI::Dropdown& Dropdown(Platform::UI::Node& parent, std::string name,
                                            std::vector<std::string> options);
    static Platform::UI::Slider& Slider(Platform::UI::Node& parent, std::string name, float minValue, float maxValue,
                                        bool wholeNumbers = false);
    static Platform::UI::InputField& TextField(Platform::UI::Node& parent, std::string name, std::string placeholder,
                                               Platform::UI::ContentType type = Platform::UI::ContentType::Standard);

    // A column that fits its content (no box).
    static Platform::UI::Panel& Column(Platform::UI::Node& parent, std::string name, float spacing = -1);
    // A row of equal shares (each child flexible), as tall as a button.
    static Platform::UI::Panel& Row(Platform::UI::Node& parent, std::string name, float spacing = -1);
    // A raised box holding a padded column that fits its content.
    static Platform::UI::Panel& Card(Platform::UI::Node& parent, std::string name);
    // What lies over the screens (the dialog, the progress and share panels): a dimming backdrop
    // over the whole canvas that takes every click, and on it the raised "Box", `width` wide, a
    // padded column with `spacing` between its children that fits its content.
    static Platform::UI::Panel& Backdrop(Platform::UI::Node& parent, std::string name);
    static Platform::UI::Panel& OverlayBox(Platform::UI::Node& backdrop, float width, float spacing);
    // Takes the space left over in a column or row.
    static Platform::UI::Panel& Spacer(Platform::UI::Node& parent, std::string name, float share = 1);
    // Fixed empty space.
    static Platform::UI::Panel& Gap(Platform::UI::Node& parent, std::string name, float height);
    // A scrolling column that takes the space left over.
    static Platform::UI::ScrollView& ScrollArea(Platform::UI::Node& parent, std::string name);
};

} // namespace Lanternfig::UI::Helpers
