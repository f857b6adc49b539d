// Random identifiers: the 8-4-4-4-12 text of given bytes, and the version, variant and
// randomness of new ones.
#include "Vorlen/Utilities/Guid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace Guid = Vorlen::Utilities::Guid;

TEST(GuidTest, FormatWritesTheBytesInGroupsInLowerCase) {
    EXPECT_EQ(Guid::Format({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
              "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Guid::Format({}), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidTest, NewGuidsAreVersion4WithRandomBitsEverywhereElse) {
    constexpr int draws = 256;
    const std::string hex = "0123456789abcdef";
    std::set<std::string> seen;
    // The digits each position took over all draws.
    std::vector<std::set<char>> digits(36);
    for (int i = 0; i < draws; ++i) {
        const std::string id = Guid::NewGuid();
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t at = 0; at < id.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23) {
                ASSERT_EQ(id[at], '-') << id;
            } else {
                ASSERT_NE(hex.find(id[at]), std::string::npos) << id;
                digits[at].insert(id[at]);
            }
        }
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(draws));
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at == 8 || at == 13 || at == 18 || at == 23 || at == 14) {
            continue;
        }
        // A free position that never changed over 256 draws would mean a stuck source; the
        // variant digit has four values, the others sixteen.
        EXPECT_EQ(digits[at].size(), at == 19 ? 4u : 16u) << "position " << at;
    }
}

TEST(GuidTest, RandomHexGivesThatManyLowerCaseDigitsDrawnAfresh) {
    EXPECT_EQ(Guid::RandomHex(0), "");
    std::set<char> used;
    std::set<std::string> seen;
    for (int draw = 0; draw < 64; ++draw) {
        std::string text = Guid::RandomHex(32);
        ASSERT_EQ(text.size(), 32u);
        for (char c : text) {
            ASSERT_NE(std::string("0123456789abcdef").find(c), std::string::npos) << text;
            used.insert(c);
        }
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
    // 2048 digits that never showed one of the sixteen would mean a stuck or narrow source.
    EXPECT_EQ(used.size(), 16u);
}

} // namespace
