/*
 * Builds a screen's frame from the top down and returns pointers to its parts, so that the screen
 * can fill the body and footer and bind the back button. Build first prepares the screen node,
 * then adds header, body and footer to one column. That order matters, since the column lays its
 * children out in sequence.
 */
#include "Lanternfig/UI/Helpers/ScreenLayout.h"

#include "Lanternfig/UI/Helpers/Widgets.h"

namespace Lanternfig::UI::Helpers {

using namespace Platform::UI;

void ScreenLayout::MakeScreen(Node& screen) {
    const Theme& t = Widgets::ThemeOf(screen);
    screen.stretch = {true, true, {}};
    screen.color = t.background;
    screen.SetActive(false);
}

Panel& ScreenLayout::ContentColumn(Node& screen) {
    const Theme& t = Widgets::ThemeOf(screen);
    Panel& column = screen.Add<Panel>("Column");
    // The side margins apply on a narrow canvas; on a wide one contentMaxWidth limits the column.
    column.stretch = {true, true, Padding(t.margin, t.margin, 0, 0), t.contentMaxWidth, 0};
    column.Column(t.gap, Padding(0, 0, t.smallGap, t.margin));
    return column;
}

ScreenLayout ScreenLayout::Build(Node& screen, std::string title, bool scrollingBody) {
    const Theme& t = Widgets::ThemeOf(screen);
    MakeScreen(screen);
    ScreenLayout layout;
    layout.column = &ContentColumn(screen);

    Panel& header = layout.column->Add<Panel>("Header");
    header.size = {t.contentMaxWidth, t.headerHeight};
    layout.header = &header;
    Button& back = Widgets::IconButton(header, "Back", Icon::ChevronLeft);
    back.anchor = {0, 0.5f};
    back.pivot = {0, 0.5f};
    back.localPosition = {-t.smallGap * 2, 0};
    layout.back = &back;
    TextLabel& heading = header.Add<TextLabel>("Title", std::move(title));
    Widgets::Style(heading, TextStyle::Title);
    // Insetting both sides by the back button's width keeps a long title off the button and the
    // text centred in the header.
    heading.stretch = {true, true, Padding(t.buttonHeight, t.buttonHeight, 0, 0)};
    heading.align = TextAlign::Center;
    heading.verticalAlign = VerticalAlign::Middle;
    layout.title = &heading;

    // ScrollArea sets its own flexible share, as the plain panel does below, so either body pushes
    // the footer down. Without scrolling, layout.scroll stays null.
    if (scrollingBody) {
        ScrollView& view = Widgets::ScrollArea(*layout.column, "Body");
        // Room on the right for the scroll bar, so it never lies over the content.
        view.Content().layout.padding = Padding(0, 24, t.smallGap, t.gap);
        layout.scroll = &view;
        layout.body = &view.Content();
    } else {
        Panel& body = layout.column->Add<Panel>("Body");
        body.Column(t.gap);
        body.layoutElement.flexible = 1;
        layout.body = &body;
    }
    Panel& footer = Widgets::Column(*layout.column, "Footer");
    layout.footer = &footer;
    return layout;
}

} // namespace Lanternfig::UI::Helpers
