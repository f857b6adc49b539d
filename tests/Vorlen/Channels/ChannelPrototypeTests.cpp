/*
 * Checks the table of channel prototypes and the lookups built on it. The table is indexed by the
 * numeric value of ReferenceChannel, and the standard layouts are lists of those values, so a
 * lookup goes from a channel count to a list and from there to the entries. Most comparisons go
 * through the printed text or the short names, because equality between prototypes looks at only
 * part of their data. Values outside the table or the layout must throw, while an unknown standard
 * name falls back to a default entry.
 */
#include "Vorlen/Channels/ChannelPrototype.h"

#include "Vorlen/Channels/ReferenceChannelExtensions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Vorlen::Channels::ChannelPrototype;
using Vorlen::Channels::ReferenceChannel;

// Joins the short names with single spaces, so that a whole layout can be compared with one
// string; no channels give an empty string.
std::string ShortNames(const std::vector<ReferenceChannel>& channels) {
    std::string result;
    for (const std::string& name : ChannelPrototype::GetShortNames(channels)) {
        result += (result.empty() ? "" : " ") + name;
    }
    return result;
}

// The text of every prototype shows all it holds: name, LFE role, vertical and horizontal angle,
// muted flag. The row index is the ReferenceChannel value, so this also checks Mapping's order.
TEST(ChannelPrototypeTests, MappingHoldsEveryPrototypeInChannelOrder) {
    // The vertical angle is printed before the horizontal one. Left is negative and so is up: "Top
    // front left (-45; -70)" is raised by 45 degrees and turned 70 to the left. The LFE mark
    // follows the name without a space.
    const char* expected[] = {
        "Front left (0; -30)",
        "Front right (0; 30)",
        "Front center (0; 0)",
        "Low frequency effects(LFE) (0; 0)",
        "Rear left (0; -150)",
        "Rear right (0; 150)",
        "Side left (0; -110)",
        "Side right (0; 110)",
        "Front left center (0; -15)",
        "Front right center (0; 15)",
        "Hearing impaired (0; 0) (muted)",
        "Visually impaired narrative (0; 0) (muted)",
        "Unused (0; 0) (muted)",
        "Motion data sync (0; 0) (muted)",
        "External sync signal (0; 0) (muted)",
        "Top front left (-45; -70)",
        "Top front right (-45; 70)",
        "Top side left (-45; -110)",
        "Top side right (-45; 110)",
        "Sign language video (0; 0) (muted)",
        "Bottom surround (90; 0)",
        "Top front center (-45; 0)",
        "God's voice (-90; 0)",
        "Rear center (0; 180)",
        "Wide left (0; -70)",
        "Wide right (0; 70)",
        "Top rear left (-45; -150)",
        "Top rear right (-45; 150)",
        "Top rear center (-45; 180)",
    };
    // Asserted, because the loop indexes Mapping by the length of the expected list.
    ASSERT_EQ(std::size(expected), ChannelPrototype::Mapping.size());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ChannelPrototype::Mapping[i].ToString(), expected[i]) << i;
        // Of has to agree with direct indexing for each value.
        EXPECT_EQ(ChannelPrototype::Of(static_cast<ReferenceChannel>(i)).ToString(), expected[i]) << i;
    }
    EXPECT_EQ(ChannelPrototype::Mapping[3].Name, ChannelPrototype::ScreenLFE.Name);
    // The table has 29 entries, 0 to 28, so 29 is the first value past its end.
    EXPECT_THROW(ChannelPrototype::Of(static_cast<ReferenceChannel>(29)), std::out_of_range);
}

TEST(ChannelPrototypeTests, StandardMatrixByChannelCount) {
    struct Case {
        int count;
        const char* order;
    };
    // From 5 to 16 channels, each odd layout is the next even one without its LFE: 7 is 8 minus
    // LFE. Four channels have sides but no center. Past 16 no new positions are added, and the
    // rest is filled with the unused channel, U.
    const Case cases[] = {
        {0, ""},
        {1, "FC"},
        {2, "FL FR"},
        {3, "FL FR FC"},
        {4, "FL FR SL SR"},
        {5, "FL FR FC SL SR"},
        {6, "FL FR FC LFE SL SR"},
        {7, "FL FR FC RL RR SL SR"},
        {8, "FL FR FC LFE RL RR SL SR"},
        {9, "FL FR FC RL RR SL SR TFL TFR"},
        {10, "FL FR FC LFE RL RR SL SR TFL TFR"},
        {11, "FL FR FC RL RR SL SR TFL TFR TRL TRR"},
        {12, "FL FR FC LFE RL RR SL SR TFL TFR TRL TRR"},
        {13, "FL FR FC RL RR SL SR TFL TFC TFR TRL TRC TRR"},
        {14, "FL FR FC LFE RL RR SL SR TFL TFC TFR TRL TRC TRR"},
        {15, "FL FR FC RL RR SL SR WL WR TFL TFC TFR TRL TRC TRR"},
        {16, "FL FR FC LFE RL RR SL SR WL WR TFL TFC TFR TRL TRC TRR"},
        {17, "FL FR FC LFE RL RR SL SR WL WR TFL TFC TFR TRL TRC TRR U"},
        {18, "FL FR FC LFE RL RR SL SR WL WR TFL TFC TFR TRL TRC TRR U U"},
    };
    for (const Case& c : cases) {
        std::vector<ReferenceChannel> order = ChannelPrototype::GetStandardMatrix(c.count);
        EXPECT_EQ(order.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(ShortNames(order), c.order) << c.count;
    }
    // The filling goes on well past the rows above: a count of 128 still gives a full list, which
    // ends in Unknown. A count of zero is valid and gives an empty list, but a negative one
    // throws.
    EXPECT_EQ(ChannelPrototype::GetStandardMatrix(128).size(), 128u);
    EXPECT_EQ(ChannelPrototype::GetStandardMatrix(128).back(), ReferenceChannel::Unknown);
    EXPECT_THROW(ChannelPrototype::GetStandardMatrix(-1), std::out_of_range);
}

TEST(ChannelPrototypeTests, LookupsFollowTheGivenOrder) {
    // The arguments are the index and the channel count, and the count picks the layout. Index 3
    // of 8 is the fourth entry of "FL FR FC LFE ...", and index 0 of 1 is the center, not the
    // front left.
    EXPECT_EQ(ChannelPrototype::Get(3, 8).Name, "Low frequency effects");
    EXPECT_EQ(ChannelPrototype::Get(0, 1).Name, "Front center");
    EXPECT_EQ(ChannelPrototype::Get(17, 18).Name, "Unused");
    // Two channels have the indices 0 and 1, so an index equal to the count is already out of
    // range.
    EXPECT_THROW(ChannelPrototype::Get(2, 2), std::out_of_range);
    EXPECT_THROW(ChannelPrototype::Get(-1, 2), std::out_of_range);

    // Deliberately not in table order, so the results must follow the list. Each entry also shows
    // a different field: angles, LFE role and muted flag.
    std::vector<ReferenceChannel> channels = {ReferenceChannel::TopRearCenter, ReferenceChannel::ScreenLFE,
                                              ReferenceChannel::SignLanguage};
    std::vector<ChannelPrototype> prototypes = ChannelPrototype::Get(channels);
    ASSERT_EQ(prototypes.size(), 3u);
    EXPECT_EQ(prototypes[0].X, -45);
    EXPECT_EQ(prototypes[0].Y, 180);
    EXPECT_TRUE(prototypes[1].LFE);
    EXPECT_TRUE(prototypes[2].Muted);
    EXPECT_EQ(ChannelPrototype::GetNames(channels),
              (std::vector<std::string>{"Top rear center", "Low frequency effects", "Sign language video"}));
    // SL here is the sign language channel, yet the same letters stand beside SR in the standard
    // layouts, so a short name alone does not identify a channel.
    EXPECT_EQ(ShortNames(channels), "TRC LFE SL");
    EXPECT_THROW(ChannelPrototype::Get({static_cast<ReferenceChannel>(40)}), std::out_of_range);
}

TEST(ChannelPrototypeTests, FromStandardNameIsExactAndFallsBackToUnknown) {
    struct Case {
        const char* name;
        const ChannelPrototype* expected;
    };
    // Matching is by exact text: lower case, a leading space and the short name FL all miss. LFE
    // and SUB are two names for the same entry.
    const Case cases[] = {
        {"L", &ChannelPrototype::FrontLeft},   {"R", &ChannelPrototype::FrontRight},
        {"C", &ChannelPrototype::FrontCenter}, {"LFE", &ChannelPrototype::ScreenLFE},
        {"SUB", &ChannelPrototype::ScreenLFE}, {"RL", &ChannelPrototype::RearLeft},
        {"RR", &ChannelPrototype::RearRight},  {"SL", &ChannelPrototype::SideLeft},
        {"SR", &ChannelPrototype::SideRight},  {"l", &ChannelPrototype::Unknown},
        {"", &ChannelPrototype::Unknown},      {"Lfe", &ChannelPrototype::Unknown},
        {" L", &ChannelPrototype::Unknown},    {"FL", &ChannelPrototype::Unknown},
    };
    for (const Case& c : cases) {
        ChannelPrototype result = ChannelPrototype::FromStandardName(c.name);
        // Name and text are compared instead of using ==, which ignores names and muted flags. The
        // front center equals Unknown under ==, so a "C" that wrongly fell back would go
        // unnoticed.
        EXPECT_EQ(result.Name, c.expected->Name) << '"' << c.name << '"';
        EXPECT_EQ(result.ToString(), c.expected->ToString()) << '"' << c.name << '"';
    }
    // A copy: changing it leaves the table alone.
    ChannelPrototype copy = ChannelPrototype::FromStandardName("L");
    copy.Name = "changed";
    EXPECT_EQ(ChannelPrototype::FrontLeft.Name, "Front left");
}

TEST(ChannelPrototypeTests, EqualityComparesDirectionAndLfeOnly) {
    // Same direction, different names and muted flags.
    EXPECT_TRUE(ChannelPrototype::FrontCenter.Equals(ChannelPrototype::Unknown));
    // One of these is muted and the other is not, which does not count.
    EXPECT_TRUE(ChannelPrototype::FrontCenter == ChannelPrototype::HearingImpaired);
    // Same direction, but one carries the LFE.
    EXPECT_FALSE(ChannelPrototype::FrontCenter == ChannelPrototype::ScreenLFE);
    // Same horizontal angle, different height.
    EXPECT_FALSE(ChannelPrototype::SideLeft == ChannelPrototype::TopSideLeft);
    EXPECT_FALSE(ChannelPrototype::FrontLeft == ChannelPrototype::FrontRight);
    EXPECT_TRUE(ChannelPrototype::FromStandardName("SUB") == ChannelPrototype::FromStandardName("LFE"));
}

TEST(ChannelPrototypeTests, ConstructorsSetAnglesAndFlags) {
    // With two arguments the angle is the horizontal one, and the vertical angle stays 0.
    ChannelPrototype plain(12.5f, "Custom");
    EXPECT_EQ(plain.ToString(), "Custom (0; 12.5)");
    // The two flags are the LFE role first and then muted; both are set here, so both marks appear
    // in the text.
    ChannelPrototype flagged(-7.25f, "Sub", true, true);
    EXPECT_EQ(flagged.ToString(), "Sub(LFE) (0; -7.25) (muted)");
    // The constructor takes the horizontal angle before the vertical one, the reverse of the
    // printed order: 0.1 and -30 print as "(-30; 0.1)". Unlike 12.5 and -7.25, 0.1 has no exact
    // binary form, so it shows whether the printing rounds.
    ChannelPrototype raised(0.1f, -30, "Up");
    // Single-precision angles print with at most 7 significant digits.
    EXPECT_EQ(raised.ToString(), "Up (-30; 0.1)");
}

} // namespace
