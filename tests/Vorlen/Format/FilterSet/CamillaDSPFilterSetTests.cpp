// The CamillaDSP configuration: the exact stereo file, and configurations with delays read back
// by yaml-cpp into their filters, delays and pipeline, with every named WAVE file beside them and
// readable by libsndfile.
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"

#include "../WaveTestSupport.h"
#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

// Builds a falling response, for example 1, 0.5, 0.333 for a first value of 1. Neighbouring
// samples differ, so a shift shows up in a comparison, and the first value tells the channels
// apart.
SharedImpulse Response(std::size_t length, float first) {
    auto samples = std::make_shared<std::vector<float>>(length, 0.0f);
    for (std::size_t i = 0; i < length; ++i) {
        (*samples)[i] = first / static_cast<float>(i + 1);
    }
    return samples;
}

TEST(CamillaDSPFilterSetTest, StereoFileWithoutDelays) {
    CamillaDSPFilterSet set(2, 48000);
    // No delay or name is given, so the label L comes from the channel's position and no delay
    // filter is expected.
    set.SetupChannel(0, Response(8, 1));
    set.SetupChannel(1, Response(8, -1));
    MemoryExportSink sink;
    set.Export("/out/Room.yml", sink);
    // The label goes into both the filter key and the file name, which is the configuration's stem
    // plus the label. The file name has no folder, so the WAVE files must stay beside the
    // configuration.
    EXPECT_EQ(sink.Content("/out/Room.yml"),
              "filters:\n"
              "  channel_L:\n"
              "    type: Conv\n"
              "    parameters:\n"
              "      type: Wav\n"
              "      filename: Room L.wav\n"
              "  channel_R:\n"
              "    type: Conv\n"
              "    parameters:\n"
              "      type: Wav\n"
              "      filename: Room R.wav\n"
              "pipeline:\n"
              "  - type: Filter\n"
              "    channel: 0\n"
              "    names:\n"
              "      - channel_L\n"
              "  - type: Filter\n"
              "    channel: 1\n"
              "    names:\n"
              "      - channel_R\n");
    EXPECT_EQ(set.FileExtension(), "yml");
    EXPECT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/out/Room L.wav", "/out/Room R.wav", "/out/Room.yml"}));
}

TEST(CamillaDSPFilterSetTest, ConfigurationParsesIntoFiltersDelaysAndPipeline) {
    // Real files are needed here, since the configuration and the WAVE files are read back from
    // disk by other libraries.
    TestSupport::TempDir folder;
    // Three channels take the labels of the four-channel table: L, R, RL.
    CamillaDSPFilterSet set(3, 44100);
    // The responses are kept in variables because the WAVE contents are compared with them after
    // the export.
    const auto left = Response(100, 1);
    const auto right = Response(100, 0.5f);
    const auto rear = Response(100, 0.25f);
    set.SetupChannel(0, left);
    // Fits into the response: built in, no delay filter.
    set.SetupChannel(1, right, 30);
    // Too long for the response: a delay filter in the pipeline.
    set.SetupChannel(2, rear, 50, std::string("Rear left"));
    set.Export(folder / "camilla.yml");

    const YAML::Node config = YAML::LoadFile((folder / "camilla.yml").string());
    const YAML::Node filters = config["filters"];
    ASSERT_TRUE(filters.IsMap());
    // Three convolutions and one delay: the 30 samples on the second channel must not add a filter
    // of their own.
    EXPECT_EQ(filters.size(), 4u);
    // The given name "Rear left" replaces the label RL in the key and in the file name, with its
    // space kept.
    const std::pair<const char*, const char*> convolutions[] = {
        {"channel_L", "camilla L.wav"}, {"channel_R", "camilla R.wav"}, {"channel_Rear left", "camilla Rear left.wav"}};
    for (const auto& [key, file] : convolutions) {
        SCOPED_TRACE(key);
        const YAML::Node filter = filters[key];
        ASSERT_TRUE(filter.IsMap());
        EXPECT_EQ(filter["type"].as<std::string>(), "Conv");
        EXPECT_EQ(filter["parameters"]["type"].as<std::string>(), "Wav");
        EXPECT_EQ(filter["parameters"]["filename"].as<std::string>(), file);
    }
    // The delay's key is the convolution's key with "_delay" added. A delay of 50 samples is
    // shorter than the 100-sample response and still gets its own filter, so the limit for
    // building it in lies below the full length.
    const YAML::Node delay = filters["channel_Rear left_delay"];
    ASSERT_TRUE(delay.IsMap());
    EXPECT_EQ(delay["type"].as<std::string>(), "Delay");
    EXPECT_EQ(delay["parameters"]["delay"].as<int>(), 50);
    EXPECT_EQ(delay["parameters"]["unit"].as<std::string>(), "samples");
    EXPECT_FALSE(delay["parameters"]["subsample"].as<bool>());

    const YAML::Node pipeline = config["pipeline"];
    ASSERT_TRUE(pipeline.IsSequence());
    ASSERT_EQ(pipeline.size(), 3u);
    // Order matters in the comparison: each channel's convolution comes first and its delay, if it
    // has one, follows.
    const std::vector<std::vector<std::string>> names = {
        {"channel_L"}, {"channel_R"}, {"channel_Rear left", "channel_Rear left_delay"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pipeline[i]["type"].as<std::string>(), "Filter");
        EXPECT_EQ(pipeline[i]["channel"].as<int>(), static_cast<int>(i));
        EXPECT_EQ(pipeline[i]["names"].as<std::vector<std::string>>(), names[i]);
        for (const std::string& name : names[i]) {
            EXPECT_TRUE(filters[name].IsMap()) << name << " is a defined filter";
        }
    }

    // Every file the configuration names lies beside it and holds its channel's response, with
    // the short delay built in.
    const std::pair<const char*, std::pair<SharedImpulse, std::size_t>> waves[] = {
        {"channel_L", {left, 0}}, {"channel_R", {right, 30}}, {"channel_Rear left", {rear, 0}}};
    for (const auto& [key, content] : waves) {
        SCOPED_TRACE(key);
        const auto file = folder / filters[key]["parameters"]["filename"].as<std::string>();
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        const WaveTest::ReadBack wave = WaveTest::ReadWithSndfile(file);
        EXPECT_EQ(wave.info.channels, 1);
        EXPECT_EQ(wave.info.samplerate, 44100);
        const auto& [response, shift] = content;
        std::vector<double> expected(response->size(), 0.0);
        // The file keeps the response's length: with a shift of 30, samples 0 to 29 are zero,
        // sample 30 is 0.5, and the last 30 samples of the response drop off the end.
        for (std::size_t i = shift; i < response->size(); ++i) {
            expected[i] = (*response)[i - shift];
        }
        // The comparison has no tolerance, which works because every float converts to double
        // exactly.
        EXPECT_EQ(wave.raw, expected);
    }
    // The caller still shares this response, so the delay has to be built into a copy; shifting in
    // place would leave 0 here.
    EXPECT_EQ((*right)[0], 0.5f) << "the channel's response is not changed";
}

TEST(CamillaDSPFilterSetTest, ChannelWithoutResponsePassesUnfiltered) {
    CamillaDSPFilterSet set(std::vector<ReferenceChannel>{FrontLeft, FrontRight}, 48000);
    // Chosen by position instead of index; FrontLeft stays without a response on purpose.
    set.SetupChannel(FrontRight, Response(4, 1));
    MemoryExportSink sink;
    set.Export("/out/Room.yml", sink);
    const YAML::Node config = YAML::Load(sink.Content("/out/Room.yml"));
    EXPECT_EQ(config["filters"].size(), 1u);
    ASSERT_EQ(config["pipeline"].size(), 1u);
    // The remaining step keeps the channel's index in the layout, 1, and is not renumbered to 0,
    // which would filter the left channel with the right one's response.
    EXPECT_EQ(config["pipeline"][0]["channel"].as<int>(), 1);
    EXPECT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/out/Room R.wav", "/out/Room.yml"}));
}

} // namespace
