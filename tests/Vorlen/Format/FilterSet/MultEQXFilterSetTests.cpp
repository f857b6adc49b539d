// The MultEQ-X project file: read back as JSON, the calibration example, the exact entry
// templates, the identifiers read back by FromFile, and the errors of bad positions, filter types
// and project texts.
#include "Vorlen/Format/FilterSet/MultEQXFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/Common/CorruptionException.h"
#include "Vorlen/Format/FilterSet/UnsupportedFilterException.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Filters::BiquadFilter;
using Vorlen::Filters::BiquadFilterType;

// Builds an identifier source that hands out the given strings in order, so the text of a project
// can be predicted. The position sits behind a shared_ptr because the lambda is not mutable, and
// copies of the lambda go on from the same position. Asking for more identifiers than were given
// throws std::out_of_range through at().
MultEQXFilterSet::GuidSource Sequence(std::vector<std::string> ids) {
    auto next = std::make_shared<std::size_t>(0);
    return [ids = std::move(ids), next] { return ids.at((*next)++); };
}

// Each tuple is type, frequency, Q, gain, with Q before the gain, while the project text puts Gain
// before Q. The filters are designed for 48000 Hz, so sets under test use that rate too. An empty
// list gives a valid pointer to an empty list, not null.
SharedBiquadFilters Filters(std::initializer_list<std::tuple<BiquadFilterType, double, double, double>> filters) {
    auto list = std::make_shared<BiquadFilterList>();
    for (const auto& [type, frequency, q, gain] : filters) {
        list->push_back(BiquadFilter::Create(type, 48000, frequency, q, gain));
    }
    return list;
}

// Exports three channels into a memory sink and reads the text back with a JSON parser. A decimal
// comma would turn the trim into -1,5, which is not valid JSON there, so the parse itself would
// throw.
TEST(MultEQXFilterSetTest, ProjectParsesAsJsonWithEveryChannelAndFilter) {
    // The decimal comma of the current culture must not reach the project.
    CurrentCulture current(Comma());
    // One identifier is drawn per channel in channel order, which ties id-left to FrontLeft,
    // id-sub to ScreenLFE and id-height to TopRearRight in the checks below.
    MultEQXFilterSet set(std::vector<ReferenceChannel>{FrontLeft, ScreenLFE, TopRearRight}, 48000,
                         Sequence({"id-left", "id-sub", "id-height"}));
    // The calibration example: a level of -1.5 dB, 2.5 ms of delay, polarity as it is.
    set.SetupChannel(0, Filters({{BiquadFilterType::PeakingEQ, 63.5, 4.2, -3.25}, {BiquadFilterType::HighShelf, 8000, 0.7, 2}}),
                     -1.5, 120, false, "Left");
    // The only channel with inverted polarity, so that PolarityError is seen both as true and as
    // false.
    set.SetupChannel(1, Filters({{BiquadFilterType::Lowpass, 120, 0.707, 0}}), 0, 0, true, std::nullopt);
    // A channel without filters still gets its entry in the channel map but adds nothing to the
    // curves: 2 + 1 + 0 filters give the 3 curves expected below.
    set.SetupChannel(2, Filters({}));
    MemoryExportSink sink;
    set.Export("/out/Room.mqx", sink);
    // The project is a single file: no root file or channel files go beside it.
    ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"/out/Room.mqx"});
    const std::string& text = sink.Content("/out/Room.mqx");
    EXPECT_NE(text.back(), '\n') << "no final line end";

    // Parsing drops white space, line ends and the order of keys, so this test checks values only.
    // The exact text is held by TemplatesKeepTheirOwnLineEnds.
    const auto project = nlohmann::json::parse(text);
    EXPECT_EQ(project["_measurements"], nlohmann::json::array());
    EXPECT_EQ(project["OrderedChannelGuids"], (nlohmann::json{"id-left", "id-sub", "id-height"}));
    // The map is keyed by identifier, so the order of the channels can be read only from
    // OrderedChannelGuids.
    const auto& map = project["_channelDataMap"];
    ASSERT_EQ(map.size(), 3u);
    const auto& left = map["id-left"];
    EXPECT_EQ(left["Metadata"]["AvrOriginatingDesignation"], "FL");
    // The names come from the channel's position: the label "Left" given to SetupChannel does not
    // show up here.
    EXPECT_EQ(left["Metadata"]["DisplayName"], "Front Left");
    EXPECT_EQ(left["Metadata"]["PairDesignation"], "F_");
    EXPECT_EQ(left["Metadata"]["PairDisplayName"], "Front");
    EXPECT_EQ(left["Metadata"]["Location"], "FL");
    EXPECT_EQ(left["Calibration"]["Trim"], -1.5);
    // The delay is given in samples and written in milliseconds: 120 / 48000 * 1000 = 2.5.
    EXPECT_EQ(left["Calibration"]["DistanceMilliseconds"], 2.5);
    EXPECT_EQ(left["Calibration"]["PolarityError"], false);
    // SetupChannel takes no argument for the enabled flag, the speaker size, the crossover or the
    // cutoff mode, so these are the values written without being asked for.
    EXPECT_EQ(left["Calibration"]["IsEnabled"], true);
    EXPECT_EQ(left["Calibration"]["SpeakerSize"], "Small");
    EXPECT_EQ(left["Calibration"]["CrossoverFrequency"], 80.0);
    EXPECT_EQ(left["TargetCurveCutoff"]["Mode"], "Auto");
    EXPECT_EQ(map["id-sub"]["Metadata"]["Location"], "Subwoofer, Position1");
    EXPECT_EQ(map["id-sub"]["Calibration"]["PolarityError"], true);
    EXPECT_EQ(map["id-height"]["Metadata"]["DisplayName"], "Rear Height Right");
    // A braced list of pairs that start with a string becomes a JSON object, so this compares all
    // four switches at once and would also fail on an extra key.
    EXPECT_EQ(project["CalibrationSettings"],
              (nlohmann::json{{"AutoTrims", false}, {"AutoDistance", false}, {"AutoEnable", false}, {"AutoBassManagement", false}}));
    // Empty objects, unlike _measurements, which is an empty array. The JSON type matters even
    // with nothing inside.
    EXPECT_EQ(project["PositionNames"], nlohmann::json::object());
    EXPECT_EQ(project["UsedLocalMicrophones"], nlohmann::json::object());

    const auto& curves = project["TargetCurveSet"];
    ASSERT_EQ(curves.size(), 3u);
    // The columns are frequency, gain, Q, type code and owning channel. Curves are listed channel
    // by channel, and within a channel in the order of its filter list.
    const std::tuple<double, double, double, int, const char*> expected[] = {
        {63.5, -3.25, 4.2, 19, "id-left"}, {8000, 2, 0.7, 2, "id-left"}, {120, 0, 0.707, 13, "id-sub"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& [frequency, gain, q, type, channel] = expected[i];
        // _itemString is JSON text stored inside a JSON string, so it has to be parsed a second
        // time.
        const auto item = nlohmann::json::parse(curves[i]["_itemString"].get<std::string>());
        // The JSON library compares integers and floating-point numbers by value, so 8000 written
        // without a decimal point still equals the expected 8000.0.
        EXPECT_EQ(item, (nlohmann::json{{"Frequency", frequency}, {"Gain", gain}, {"Q", q}, {"Type", type}}));
        // Braces around one value make an array of one element, which is the form wanted here, not
        // a bare string.
        EXPECT_EQ(curves[i]["Channels"], nlohmann::json{channel});
        EXPECT_EQ(curves[i]["All"], false);
        EXPECT_TRUE(curves[i]["Name"].is_null());
        EXPECT_EQ(curves[i]["ApplyToReference"], true);
        EXPECT_EQ(curves[i]["ApplyToFlat"], true);
        EXPECT_EQ(curves[i]["_itemType"],
                  "Audyssey.CoreData.BiquadData, Audyssey.CoreData, Version=1.4.610.0, Culture=neutral, PublicKeyToken=null");
    }
}

// Compares the whole text for one channel and one filter, which fixes what parsing can't show: key
// order, spacing and line ends. The lines inside a channel entry or a filter entry end in CR LF,
// the text that joins the entries uses LF alone.
TEST(MultEQXFilterSetTest, TemplatesKeepTheirOwnLineEnds) {
    MultEQXFilterSet set(std::vector<ReferenceChannel>{FrontCenter}, 48000, Sequence({"c"}));
    set.SetupChannel(0, Filters({{BiquadFilterType::PeakingEQ, 100, 2, -1}}), 0.5, 0, false, std::nullopt);
    // Whole numbers come out without a decimal point, as in the delay 0 and the filter values 100,
    // -1 and 2, while the crossover is always spelled 80.0. The quotes inside _itemString must
    // stay escaped.
    EXPECT_EQ(set.ProjectText(),
              "{ \"_measurements\": [], \"_channelDataMap\": {\n"
              "\"c\": {\r\n"
              "    \"Metadata\": {\r\n"
              "        \"AvrOriginatingDesignation\": \"C\",\r\n"
              "        \"DisplayName\": \"Center\",\r\n"
              "        \"PairDesignation\": \"C\",\r\n"
              "        \"PairDisplayName\": \"Center\",\r\n"
              "        \"Location\": \"Center, Front\"\r\n"
              "    },\r\n"
              "    \"Calibration\": {\r\n"
              "        \"IsEnabled\": true,\r\n"
              "        \"Trim\": 0.5,\r\n"
              "        \"DistanceMilliseconds\": 0,\r\n"
              "        \"PolarityError\": false,\r\n"
              "        \"SpeakerSize\": \"Small\",\r\n"
              "        \"CrossoverFrequency\": 80.0\r\n"
              "    },\r\n"
              "    \"TargetCurveCutoff\": {\r\n"
              "        \"Mode\": \"Auto\"\r\n"
              "    }\r\n"
              "}\n"
              "}, \"OrderedChannelGuids\": [\n"
              "\"c\"\n"
              "], \"CalibrationSettings\": { \"AutoTrims\": false, \"AutoDistance\": false, \"AutoEnable\": false, "
              "\"AutoBassManagement\": false }, \"TargetCurveSet\": [\n"
              "    {\r\n"
              "      \"_itemString\": \"{\\\"Frequency\\\":100,\\\"Gain\\\":-1,\\\"Q\\\":2,\\\"Type\\\":19}\",\r\n"
              "      \"_itemType\": \"Audyssey.CoreData.BiquadData, Audyssey.CoreData, Version=1.4.610.0, Culture=neutral, "
              "PublicKeyToken=null\",\r\n"
              "      \"Channels\": [ \"c\" ], \"All\": false, \"Name\": null, \"ApplyToReference\": true, \"ApplyToFlat\": true\r\n"
              "    }\n"
              "], \"PositionNames\": {}, \"UsedLocalMicrophones\": {} }");
}

// Only the identifiers and what follows from their number survive the round trip. The reader takes
// the positions from the layout table, not from the channel entries in the file.
TEST(MultEQXFilterSetTest, FromFileReturnsTheIdentifiersThatWereWritten) {
    TestSupport::TempDir folder;
    // 7 channels: the layout with a second subwoofer.
    const auto& positions = MultEQXFilterSet::MultEQMatrix[7];
    // No identifier source is passed, so the identifiers are random and can be compared only with
    // those the written set reports.
    MultEQXFilterSet written(positions, 44100);
    written.Export(folder / "Room.mqx");
    const auto read = MultEQXFilterSet::FromFile(folder / "Room.mqx");
    EXPECT_EQ(read->Guids(), written.Guids());
    // The project text has no field for the sample rate, so a set written at 44100 Hz comes back
    // at 48000 Hz.
    EXPECT_EQ(read->SampleRate(), 48000);
    // An assertion, because the loop below reads seven channels by index.
    ASSERT_EQ(read->ChannelCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(read->GetChannel(i).reference, positions[static_cast<std::size_t>(i)]);
    }
    // The loop compares the set with the same table the reader uses. This line states the last
    // position of the seven-channel row on its own.
    EXPECT_EQ(read->GetChannel(6).reference, ScreenLFE);
    EXPECT_TRUE(read->Valid());
}

// The identifier list is enough for reading: there is no channel map here, the key after the list
// is ignored, and no space is needed after the comma. Two identifiers select the left and right
// front pair.
TEST(MultEQXFilterSetTest, FromFileOfTwoIdentifiers) {
    TestSupport::TempDir folder;
    Vorlen::Utilities::Files::WriteAllText(folder / "two.mqx", "{ \"OrderedChannelGuids\": [\"a\",\"b\"], \"x\": 1 }");
    const auto set = MultEQXFilterSet::FromFile(folder / "two.mqx");
    EXPECT_EQ(set->Guids(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(set->ChannelCount(), 2);
    EXPECT_EQ(set->GetChannel(0).reference, FrontLeft);
    EXPECT_EQ(set->GetChannel(1).reference, FrontRight);
}

// The message tells which stage failed, so the cases check its text as well as the exception type.
TEST(MultEQXFilterSetTest, CorruptProjectTextsNameWhereTheyFail) {
    // The first two texts have no complete list, one lacking the key and one the closing bracket,
    // and fail at "channel list". In the other four the list is found but its content is refused:
    // an empty identifier, a trailing comma, a missing pair of quotes, no identifier at all.
    const std::pair<const char*, const char*> cases[] = {
        {"{ \"_channelDataMap\": {} }", "The decoder found corrupted data at channel list."},
        {"{ \"OrderedChannelGuids\": [\"a\", \"b\"", "The decoder found corrupted data at channel list."},
        {"{ \"OrderedChannelGuids\": [\"a\", \"\"] }", "The decoder found corrupted data at guids."},
        {"{ \"OrderedChannelGuids\": [\"a\", ] }", "The decoder found corrupted data at guids."},
        {"{ \"OrderedChannelGuids\": [a] }", "The decoder found corrupted data at guids."},
        {"{ \"OrderedChannelGuids\": [] }", "The decoder found corrupted data at guids."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            MultEQXFilterSet::FromText(text);
            ADD_FAILURE() << "no error";
        } catch (const Vorlen::Format::Common::CorruptionException& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // More identifiers than MultEQ-X has layouts for.
    EXPECT_THROW(MultEQXFilterSet::FromText("\"OrderedChannelGuids\": [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]"),
                 std::out_of_range);
    // A file that can't be opened is an IOError, kept apart from the CorruptionException of a file
    // with bad content.
    TestSupport::TempDir folder;
    EXPECT_THROW(MultEQXFilterSet::FromFile(folder / "missing.mqx"), Vorlen::IOError);
}

// Building a set with such a position succeeds, and the refusal comes from Export.
TEST(MultEQXFilterSetTest, PositionsOutsideTheChannelTableAreRefused) {
    for (ReferenceChannel position : {WideLeft, RearCenter, TopRearCenter, Unknown}) {
        // The supported FrontLeft comes first, so the export meets a good channel before the bad
        // one. The empty sink below shows that even then no partial project is written.
        MultEQXFilterSet set(std::vector<ReferenceChannel>{FrontLeft, position}, 48000);
        MemoryExportSink sink;
        try {
            set.Export("/out/Room.mqx", sink);
            ADD_FAILURE() << "no error for " << Vorlen::Channels::ToString(position);
        } catch (const Vorlen::IOError& error) {
            EXPECT_STREQ(error.what(), "A channel that's part of the exported configuration is unsupported by MultEQ-X.");
        }
        EXPECT_EQ(sink.Count(), 0u) << "nothing is written";
    }
}

// The code depends on the filter's type alone: the same frequency, Q and gain are used for each
// type.
TEST(MultEQXFilterSetTest, FilterTypeCodes) {
    const std::pair<BiquadFilterType, int> codes[] = {{BiquadFilterType::Highpass, 12},
                                                      {BiquadFilterType::HighShelf, 2},
                                                      {BiquadFilterType::Lowpass, 13},
                                                      {BiquadFilterType::LowShelf, 3},
                                                      {BiquadFilterType::PeakingEQ, 19}};
    for (const auto& [type, code] : codes) {
        EXPECT_EQ(MultEQXFilterSet::FilterTypeID(*BiquadFilter::Create(type, 48000, 1000, 1, 3)), code);
    }
    // These three types have no code. FilterTypeID throws for them, and the same exception must
    // come out of ProjectText rather than an entry being left out.
    for (BiquadFilterType type : {BiquadFilterType::Allpass, BiquadFilterType::Bandpass, BiquadFilterType::Notch}) {
        EXPECT_THROW(MultEQXFilterSet::FilterTypeID(*BiquadFilter::Create(type, 48000, 1000, 1, 3)),
                     UnsupportedFilterException);
        MultEQXFilterSet set(1, 48000);
        // The set accepts the filter without complaint. The error appears only once the text is
        // built.
        set.SetupChannel(0, Filters({{type, 500, 1, 0}}));
        EXPECT_THROW(set.ProjectText(), UnsupportedFilterException);
    }
}

TEST(MultEQXFilterSetTest, NewSetsDrawAFreshRandomIdentifierPerChannel) {
    MultEQXFilterSet set(8, 48000);
    // A std::set drops duplicates, so eight entries remain only if all eight identifiers differ.
    const std::set<std::string> distinct(set.Guids().begin(), set.Guids().end());
    EXPECT_EQ(distinct.size(), 8u);
    for (const std::string& id : set.Guids()) {
        // A GUID in text form has 32 hexadecimal digits and 4 hyphens. Index 14 follows 8 digits,
        // a hyphen, 4 digits and a hyphen, and holds the version digit, which is 4 for random
        // GUIDs. The assertion keeps that index in range.
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_EQ(id[14], '4') << id;
    }
}

} // namespace
