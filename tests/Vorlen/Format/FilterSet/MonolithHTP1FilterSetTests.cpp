// The Monolith HTP-1 preset: the exact opening, and the whole text read back by a JSON parser.
#include "Vorlen/Format/FilterSet/MonolithHTP1FilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

TEST(MonolithHTP1FilterSetTest, StereoOpening) {
    // The decimal-comma culture is deliberate: the numbers in the JSON must keep their point under
    // it.
    CurrentCulture culture(Comma());
    MonolithHTP1FilterSet set(2, 48000);
    // Level, delay and inversion are all set, yet none of them shows in the expected opening and
    // no root file appears.
    set.SetupChannel(0, Peaks(48000, {{63, 4.25, -3.5}}), -6, 480, true, "L");
    MemoryExportSink sink;
    set.Export("/h/HTP-1.json", sink);
    ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"/h/HTP-1.json"}) << "no root file";
    const std::string& text = sink.Content("/h/HTP-1.json");
    // Numbers carry one decimal, so Q 4.25 becomes 4.3. The right channel has no filter and gets
    // the filler of 100.0 Hz with zero gain and zero Q.
    const std::string opening =
        "[{\"checksum\":null,\"channels\":{\"lf\":{\"Fc\":63.0,\"gaindB\":-3.5,\"Q\":4.3,\"FilterType\":0},"
        "\"rf\":{\"Fc\":100.0,\"gaindB\":0.0,\"Q\":0.0,\"FilterType\":0}},\"name\":\"BAND 1\",\"valid\":false},{";
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    EXPECT_EQ(text.back(), ']') << "no final line end";
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(MonolithHTP1FilterSet::Parse(-0.04), "0.0");
    EXPECT_EQ(MonolithHTP1FilterSet::Parse(1234.56), "1234.6");
}

TEST(MonolithHTP1FilterSetTest, PresetParsesToSixteenBands) {
    CurrentCulture culture(Culture::Invariant());
    const std::vector<ReferenceChannel> positions = {FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight,
                                                     TopFrontLeft, TopFrontRight, WideLeft, GodsVoice};
    // Keys match the positions above one to one, and GodsVoice takes the fallback key. They must
    // differ from each other, because a parsed JSON object holds one value per key and the size
    // check below counts them.
    const std::vector<std::string> keys = {"lf", "rf", "c", "sub1", "ls", "rs", "ltf", "rtf", "lw", "unknown"};
    MonolithHTP1FilterSet set(positions, 48000);
    auto many = std::make_shared<BiquadFilterList>();
    for (int i = 0; i < 20; ++i) {
        // Frequency and gain both follow from the index, so a shifted band shows up: band 3 must
        // read 60 Hz and -1.5 dB. No value needs more than one decimal, so rounding loses nothing.
        many->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 30 + 10 * i, 2, -0.5 * i));
    }
    set.SetupChannel(0, many);  // 20 filters: only 16 fit
    set.SetupChannel(FrontCenter, Peaks(48000, {{80, 1.5, 3}}));

    const auto json = nlohmann::json::parse(set.PresetText());
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 16u);
    for (std::size_t band = 0; band < 16; ++band) {
        SCOPED_TRACE(band);
        const auto& object = json[band];
        EXPECT_TRUE(object["checksum"].is_null());
        EXPECT_EQ(object["name"], "BAND " + std::to_string(band + 1));
        EXPECT_EQ(object["valid"], false);
        const auto& channels = object["channels"];
        ASSERT_EQ(channels.size(), keys.size());
        for (const std::string& key : keys) {
            // Reading an absent key of a const json object is undefined, so its presence is
            // asserted first.
            ASSERT_TRUE(channels.contains(key)) << key;
            const auto& filter = channels[key];
            EXPECT_EQ(filter.size(), 4u);
            EXPECT_EQ(filter["FilterType"], 0);
        }
        EXPECT_DOUBLE_EQ(channels["lf"]["Fc"].get<double>(), 30.0 + 10 * static_cast<double>(band));
        // For band 0 the expected value is -0.0, which compares equal to the 0.0 read back.
        EXPECT_DOUBLE_EQ(channels["lf"]["gaindB"].get<double>(), -0.5 * static_cast<double>(band));
        EXPECT_DOUBLE_EQ(channels["lf"]["Q"].get<double>(), 2.0);
        // The center has one filter, so only band 0 carries its 80 Hz and the other bands hold the
        // filler.
        const double centreFrequency = band == 0 ? 80 : 100;
        EXPECT_DOUBLE_EQ(channels["c"]["Fc"].get<double>(), centreFrequency);
        EXPECT_DOUBLE_EQ(channels["rf"]["Fc"].get<double>(), 100.0);
        EXPECT_DOUBLE_EQ(channels["rf"]["gaindB"].get<double>(), 0.0);
        EXPECT_DOUBLE_EQ(channels["rf"]["Q"].get<double>(), 0.0);
    }

    // No channels, no filters: still 16 bands.
    const auto empty = nlohmann::json::parse(MonolithHTP1FilterSet(0, 48000).PresetText());
    // This has to stop the test on failure, because index 15 is read next.
    ASSERT_EQ(empty.size(), 16u);
    EXPECT_TRUE(empty[15]["channels"].empty());
}

} // namespace
