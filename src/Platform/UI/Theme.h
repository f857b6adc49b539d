#pragma once
// The look of the application in one place: colours, corner radii, spacing and the type scale, in
// canvas units of the 1080 x 1920 reference canvas. The drawing code takes the colours of the
// controls' inner parts from here; the widget helpers take every size and colour from here.
#include "Platform/UI/Geometry.h"

namespace Platform::UI {

struct Theme {
    // Surfaces, from the back to the front.
    Color background = Color::Hex(0x0E1318);
    Color surface = Color::Hex(0x182029);
    Color surfaceRaised = Color::Hex(0x212B36);
    Color outline = Color::Hex(0x2F3C4A);
    // The accent is the first curve colour, its partner the second (the plot's two curves).
    Color accent = Color(0.043137256f, 0.6117647f, 0.7882353f, 1);
    Color accentSecondary = Color(1, 0.698f, 0.42f, 1);
    Color onAccent = Color::Hex(0x03131A);
    Color text = Color::Hex(0xE8EDF1);
    Color textMuted = Color::Hex(0x93A1AE);
    Color danger = Color::Hex(0xFF6B6B);
    // Darkens what lies behind a dialog.
    Color scrim = Color(0.0f, 0.02f, 0.04f, 0.72f);
    // The parts of controls.
    Color trackOff = Color::Hex(0x3A4754);
    Color knob = Color::Hex(0xF4F7F9);
    Color placeholder = Color::Hex(0x6F7D8A);
    Color selection = Color(0.043137256f, 0.6117647f, 0.7882353f, 0.35f);
    Color scrollBar = Color(1, 1, 1, 0.22f);

    // Spacing.
    float margin = 64;
    float gap = 32;
    float smallGap = 16;
    // Content is at most this wide, centred (a landscape window keeps a readable column).
    float contentMaxWidth = 1000;
    float cornerRadius = 32;
    float smallCornerRadius = 18;
    float outlineWidth = 3;
    float focusWidth = 5;

    // Control heights.
    float buttonHeight = 144;
    float fieldHeight = 132;
    float rowHeight = 128;
    float headerHeight = 176;
    float sliderHeight = 96;
    float iconSize = 64;

    // Type scale.
    float displaySize = 112;
    float titleSize = 64;
    float headingSize = 52;
    float bodySize = 44;
    float buttonTextSize = 46;
    float captionSize = 36;
    float lineSpacing = 1.3f;
};

} // namespace Platform::UI
