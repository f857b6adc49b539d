// The layout pass: columns and rows, flexible shares, fitted content, wrapped text, scroll views.
#include "Platform/Runtime.h"
#include "Platform/UI/ITextMetrics.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextLabel.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::UI;

struct LayoutTest : ::testing::Test {
    Platform::Runtime runtime{"1.0", 540, 960};
    Canvas& canvas = runtime.Canvas();
};

TEST_F(LayoutTest, AColumnStacksFromTheTopAndSharesTheRest) {
    Panel& column = canvas.Add<Panel>("Column");
    column.size = {500, 1000};
    column.Column(20, Padding(10, 10, 30, 40));
    Panel& a = column.Add<Panel>("A");
    a.size = {0, 100};
    Panel& spacer = column.Add<Panel>("Spacer");
    spacer.layoutElement.flexible = 1;
    Panel& b = column.Add<Panel>("B");
    b.size = {0, 200};
    b.layoutElement.crossSize = 100;
    Panel& hidden = column.Add<Panel>("Hidden");
    hidden.size = {0, 300};
    hidden.SetActive(false);
    runtime.Layout();
    Rect col = column.WorldRect();
    // A under the top padding, spanning the inner width.
    EXPECT_FLOAT_EQ(a.WorldRect().Top(), col.Top() - 30);
    EXPECT_FLOAT_EQ(a.WorldRect().width, 480);
    // B at the bottom padding, 100 wide and centred; the spacer takes what is left.
    EXPECT_FLOAT_EQ(b.WorldRect().y, col.y + 40);
    EXPECT_FLOAT_EQ(b.WorldRect().width, 100);
    EXPECT_FLOAT_EQ(b.WorldRect().Center().x, col.Center().x);
    EXPECT_FLOAT_EQ(spacer.size.y, 1000 - 30 - 40 - 100 - 200 - 2 * 20);
}

TEST_F(LayoutTest, FittedColumnsTakeTheHeightOfTheirContentAndTextItsLines) {
    Panel& outer = canvas.Add<Panel>("Outer");
    outer.size = {600, 1500};
    outer.Column(10);
    Panel& card = outer.Add<Panel>("Card");
    card.Column(8, Padding(16));
    card.layout.fitContent = true;
    TextLabel& text = card.Add<TextLabel>("Text", std::string(40, 'x') + " " + std::string(40, 'y'));
    text.autoHeight = true;
    text.fontSize = 20;
    Panel& tail = card.Add<Panel>("Tail");
    tail.size = {0, 50};
    runtime.Layout();
    // Approximate metrics: 11 units a letter; 568 inner width holds one run of 40 letters a line.
    ASSERT_EQ(text.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(text.size.y, 2 * 20 * 1.25f);
    EXPECT_FLOAT_EQ(card.size.y, 16 + 50 + 8 + 50 + 16);
}

TEST(TextLines, BreakAtSpacesAndLineFeedsAndCutLongWords) {
    ApproximateTextMetrics m; // 0.55 em a letter, 0.33 em a space
    auto lines = [&](std::string_view text, float width) {
        std::vector<std::string> out;
        for (const TextLine& l : m.BreakLines(text, 100, FontWeight::Regular, width, true)) {
            out.emplace_back(text.substr(l.begin, l.end - l.begin));
        }
        return out;
    };
    EXPECT_EQ(lines("aaa bbb ccc", 400), (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(lines("aaa\nbbb", 4000), (std::vector<std::string>{"aaa", "bbb"}));
    EXPECT_EQ(lines("aaaaaaaaaa", 200), (std::vector<std::string>{"aaa", "aaa", "aaa", "a"}));
    EXPECT_EQ(lines("", 200), (std::vector<std::string>{}));
    EXPECT_EQ(lines("a\n\nb", 200), (std::vector<std::string>{"a", "", "b"}));
    // A line that ends at a space is as wide as its letters.
    auto measured = m.BreakLines("aa bb", 100, FontWeight::Regular, 150, true);
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_FLOAT_EQ(measured[0].width, 110);
    // Without wrapping only line feeds break.
    EXPECT_EQ(m.BreakLines("aaa bbb ccc", 100, FontWeight::Regular, 10, false).size(), 1u);
}

TEST(TextLines, DecodeUtf8AndReplaceBrokenBytes) {
    std::string text = "a\xC3\xA9\xE2\x80\xA2\xF0\x9F\x8E\xB5\xC3";
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        points.push_back(NextCodePoint(text, i));
    }
    EXPECT_EQ(points, (std::vector<char32_t>{U'a', U'\u00E9', U'\u2022', U'\U0001F3B5', U'\uFFFD'}));
}

TEST_F(LayoutTest, ScrollViewsClampTheirOffsetToTheirContent) {
    ScrollView& view = canvas.Add<ScrollView>("View");
    view.size = {400, 300};
    for (int i = 0; i < 5; ++i) {
        view.Content().Add<Panel>("Row " + std::to_string(i)).size = {0, 100};
    }
    runtime.Layout();
    EXPECT_FLOAT_EQ(view.Content().size.y, 500);
    EXPECT_FLOAT_EQ(view.MaxScroll(), 200);
    view.SetScrollOffset(1000);
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 200);
    runtime.Layout();
    // Scrolled to the end: the last row's bottom is the view's bottom.
    EXPECT_FLOAT_EQ(view.Content().Child("Row 4")->WorldRect().y, view.WorldRect().y);
    view.Content().Child("Row 4")->SetActive(false);
    view.Content().Child("Row 3")->SetActive(false);
    runtime.Layout();
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 0);
}

} // namespace

namespace {

TEST(TextLines, ARunOfSpacesIsWhereTheLineBreaksAndCountsOnNeitherLine) {
    Platform::UI::ApproximateTextMetrics m; // 55 a letter, 33 a space at size 100
    std::string text = "aa     bb";
    auto lines = m.BreakLines(text, 100, Platform::UI::FontWeight::Regular, 200, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(text.substr(lines[0].begin, lines[0].end - lines[0].begin), "aa");
    EXPECT_FLOAT_EQ(lines[0].width, 110);
    EXPECT_EQ(text.substr(lines[1].begin, lines[1].end - lines[1].begin), "bb");
    for (const auto& line : lines) {
        EXPECT_LE(line.width, 200);
    }
}

} // namespace
