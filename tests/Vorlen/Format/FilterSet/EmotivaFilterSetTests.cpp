// Emotiva speaker files: exact lines, the location names, Q steps, and every file read back by
// an XML parser.
#include "Vorlen/Format/FilterSet/EmotivaFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

// Speaker files are checked first as exact text, then by label, then through a parser. The first
// test pins the rounding and limits of each filter value on a single speaker. The label tests
// matter beyond the display, since the same label serves as the location attribute and as the
// channel part of the file name. The last test exports a whole set and uses that link to match
// each parsed document with its file.
TEST(EmotivaFilterSetTest, SpeakerFileLines) {
    CurrentCulture culture(Comma());  // Emotiva numbers never follow the user's culture
    EmotivaFilterSet set({FrontCenter}, 48000);
    // Q 1.23 and 12 are the plain cases, 0.9 is 4.5 fifths (a tie) and 0.09 would round to no
    // bandwidth at all.
    set.SetupChannel(0, Peaks(48000, {{63.5, 1.23, -3.25}, {2000.4, 12, 1.96}, {150, 0.9, 0}, {30, 0.09, -1}}),
                     "ignored name");
    // Frequencies become whole numbers (63.5 gives 64) and levels keep one decimal, with -3.25
    // going to -3.3. Q moves in steps of 0.2: 1.23 is 6.15 steps and gives 1.20, the tie at 4.5
    // steps goes down to 0.80, 12 is held at 10.00, and 0.09 is raised to the smallest step, 0.20.
    // The location is "center" in spite of the name passed in, and a filter with zero gain is
    // still written.
    EXPECT_EQ(set.SpeakerFileText(0),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<equalization>\n"
              "    <speaker location=\"center\" headroom=\"6\">\n"
              "        <filter number=\"1\">\n"
              "            <frequency>64</frequency>\n"
              "            <level>-3.3</level>\n"
              "            <Q>1.20</Q>\n"
              "        </filter>\n"
              "        <filter number=\"2\">\n"
              "            <frequency>2000</frequency>\n"
              "            <level>2.0</level>\n"
              "            <Q>10.00</Q>\n"
              "        </filter>\n"
              "        <filter number=\"3\">\n"
              "            <frequency>150</frequency>\n"
              "            <level>0.0</level>\n"
              "            <Q>0.80</Q>\n"
              "        </filter>\n"
              "        <filter number=\"4\">\n"
              "            <frequency>30</frequency>\n"
              "            <level>-1.0</level>\n"
              "            <Q>0.20</Q>\n"
              "        </filter>\n"
              "    </speaker>\n"
              "</equalization>\n");
}

TEST(EmotivaFilterSetTest, LocationNames) {
    const std::pair<ReferenceChannel, const char*> table[] = {
        {FrontLeft, "leftFront"},         {FrontRight, "rightFront"},        {FrontCenter, "center"},
        {ScreenLFE, "centerSubwoofer"},   {RearLeft, "leftBack"},            {RearRight, "rightBack"},
        {SideLeft, "leftSurround"},       {SideRight, "rightSurround"},      {TopFrontLeft, "leftFrontHeight"},
        {TopFrontRight, "rightFrontHeight"}, {TopSideLeft, "leftMiddleHeight"}, {TopSideRight, "rightMiddleHeight"},
        {TopRearLeft, "leftRearHeight"},  {TopRearRight, "rightRearHeight"},
    };
    // A set of one channel per row keeps the index at 0, so the label can depend on nothing but
    // the position and the competing name.
    for (const auto& [position, label] : table) {
        EmotivaFilterSet set({position}, 48000);
        set.GetChannel(0).name = "named";
        EXPECT_EQ(set.GetLabel(0), label) << "the processor's name wins over the channel's";
    }
    // These positions have no location name of the processor's, so the channel's own name is used,
    // and without one "CH" plus the index counted from one.
    EmotivaFilterSet others({TopFrontCenter, GodsVoice, WideLeft}, 48000);
    others.GetChannel(1).name = "Top";
    EXPECT_EQ(others.GetLabel(0), "CH1");
    EXPECT_EQ(others.GetLabel(1), "Top");
    EXPECT_EQ(others.GetLabel(2), "CH3");
}

TEST(EmotivaFilterSetTest, EveryFileIsWellFormedXml) {
    CurrentCulture culture(Culture::Invariant());
    // The four positions cover a location name, a second one addressed by position, a custom name
    // and a channel that is never set up.
    EmotivaFilterSet set({FrontLeft, ScreenLFE, WideLeft, Unknown}, 48000);
    set.SetupChannel(0, Peaks(48000, {{40, 3.3, -5}, {120, 0.5, 2.5}}), -1, 0, false, std::nullopt);
    set.SetupChannel(ScreenLFE, Peaks(48000, {{25, 8, -10}}));
    // A name with XML's special characters must not break the document.
    set.SetupChannel(WideLeft, Peaks(48000, {{1000, 1, 1}}), "Wide \"L\" <&>");
    MemoryExportSink sink;
    set.Export("/e/Room.emo", sink);
    // One root file, listed first, and one file for each of the four channels.
    ASSERT_EQ(sink.Paths().size(), 5u);
    EXPECT_EQ(sink.Paths()[0], "/e/Room.emo");
    EXPECT_NE(sink.Content("/e/Room.emo").find("Load \"Room <channel>.emo\""), std::string::npos);

    // The channel without filters still gets a file, with an empty speaker element. The special
    // characters stay as they are in the file name and are escaped only inside the XML.
    const std::pair<const char*, std::vector<int>> files[] = {
        {"/e/Room leftFront.emo", {40, 120}},
        {"/e/Room centerSubwoofer.emo", {25}},
        {"/e/Room Wide \"L\" <&>.emo", {1000}},
        {"/e/Room CH4.emo", {}},
    };
    for (const auto& [name, frequencies] : files) {
        SCOPED_TRACE(name);
        const std::string& text = sink.Content(name);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS) << document.ErrorStr();
        const auto* root = document.RootElement();
        ASSERT_STREQ(root->Name(), "equalization");
        const auto* speaker = root->FirstChildElement("speaker");
        // The checks below dereference the speaker, so a missing element has to end the test here.
        ASSERT_NE(speaker, nullptr);
        EXPECT_EQ(speaker->IntAttribute("headroom"), 6);
        const std::string file(name);
        // The parser has already turned the escaped characters back, so the attribute must equal
        // the channel part of the file name exactly, even for Wide "L" <&>.
        EXPECT_EQ("/e/Room " + std::string(speaker->Attribute("location")) + ".emo", file);
        std::size_t count = 0;
        for (const auto* filter = speaker->FirstChildElement("filter"); filter; filter = filter->NextSiblingElement("filter")) {
            // Keeps the index within the expected list when a file holds too many filters; the
            // comparison after the loop catches too few.
            ASSERT_LT(count, frequencies.size());
            // Filters are numbered from one, in the order in which they were set up.
            EXPECT_EQ(filter->IntAttribute("number"), static_cast<int>(count) + 1);
            EXPECT_EQ(filter->FirstChildElement("frequency")->IntText(), frequencies[count]);
            EXPECT_NE(filter->FirstChildElement("level"), nullptr);
            EXPECT_NE(filter->FirstChildElement("Q"), nullptr);
            ++count;
        }
        EXPECT_EQ(count, frequencies.size());
    }
}

} // namespace
