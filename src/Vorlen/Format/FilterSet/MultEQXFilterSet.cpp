/*
 * Builds a complete project text from the filter set, and can recreate an empty set from the
 * identifier list of such a text. The identifiers hold it together: DrawGuids takes one per
 * channel during construction, and ProjectText uses the same one as the channel's key in the map,
 * in the ordered list and as the target of each of its filters. FromText feeds the identifiers it
 * has read through the same constructor in place of random ones. Levels, delays and filters are
 * not read back.
 */
#include "Vorlen/Format/FilterSet/MultEQXFilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/Common/CorruptionException.h"
#include "Vorlen/Format/FilterSet/InvalidSourceException.h"
#include "Vorlen/Format/FilterSet/UnsupportedFilterException.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/Guid.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;
using enum Channels::ReferenceChannel;

namespace {

// One entry of the channel map (composite format: doubled braces are braces). The project file
// keeps MultEQ-X's own CR LF line ends inside the entries.
constexpr std::string_view channelEntry =
    "\"{0}\": {{\r\n    \"Metadata\": {{\r\n        \"AvrOriginatingDesignation\": \"{1}\",\r\n        \"DisplayName\": \"{2}\",\r\n        \"PairDesignation\": \"{3}\",\r\n        \"PairDisplayName\": \"{4}\",\r\n        \"Location\": \"{5}\"\r\n    }},\r\n    \"Calibration\": {{\r\n        \"IsEnabled\": true,\r\n        \"Trim\": {6},\r\n        \"DistanceMilliseconds\": {7},\r\n        \"PolarityError\": {8},\r\n        \"SpeakerSize\": \"Small\",\r\n        \"CrossoverFrequency\": 80.0\r\n    }},\r\n    \"TargetCurveCutoff\": {{\r\n        \"Mode\": \"Auto\"\r\n    }}\r\n}}";

// One filter of the target-curve set: the filter itself is a JSON text inside a string.
constexpr std::string_view filterEntry =
    "    {{\r\n      \"_itemString\": \"{{\\\"Frequency\\\":{0},\\\"Gain\\\":{1},\\\"Q\\\":{2},\\\"Type\\\":{3}}}\",\r\n      \"_itemType\": \"Audyssey.CoreData.BiquadData, Audyssey.CoreData, Version=1.4.610.0, Culture=neutral, PublicKeyToken=null\",\r\n      \"Channels\": [ \"{4}\" ], \"All\": false, \"Name\": null, \"ApplyToReference\": true, \"ApplyToFlat\": true\r\n    }}";

// FromText searches for this exact text, colon included, so the literal that ProjectText writes
// before the list has to stay in step with it.
constexpr std::string_view guidListKey = "\"OrderedChannelGuids\":";

} // namespace

// ProjectText looks rows up by position and takes the first match, so the order of rows is free
// but a position should occur once. Both sides of a pair share their pair fields, as "F_" and
// "Front" do for the two front channels. A position without a row, such as WideLeft, makes the
// export fail.
const std::array<MultEQXFilterSet::Labeling, 16> MultEQXFilterSet::labeling = {{
    {FrontLeft, "FL", "Front Left", "F_", "Front", "FL"},
    {FrontRight, "FR", "Front Right", "F_", "Front", "FR"},
    {FrontCenter, "C", "Center", "C", "Center", "Center, Front"},
    {ScreenLFE, "SW1", "Subwoofer 1", "SW1", "Subwoofer 1", "Subwoofer, Position1"},
    {SideLeft, "SLA", "Surround Left", "S_A", "Surround", "Left, Surround, Position1"},
    {SideRight, "SRA", "Surround Right", "S_A", "Surround", "Right, Surround, Position1"},
    {RearLeft, "SBL", "Surround Back Left", "SB_", "Surround Back", "Left, Back"},
    {RearRight, "SBR", "Surround Back Right", "SB_", "Surround Back", "Right, Back"},
    {TopFrontLeft, "FHL", "Front Height Left", "FH_", "Front Height", "FL, Height"},
    {TopFrontCenter, "CH", "Center Height", "CH", "Center Height", "Overhead"},
    {TopFrontRight, "FHR", "Front Height Right", "FH_", "Front Height", "FR, Height"},
    {TopSideLeft, "TML", "Top Middle Left", "TM_", "Top Middle", "Left, Surround, Top"},
    {TopSideRight, "TMR", "Top Middle Right", "TM_", "Top Middle", "Right, Surround, Top"},
    {TopRearLeft, "RHL", "Rear Height Left", "RH_", "Rear Height", "Left, Rear, Height"},
    {TopRearRight, "RHR", "Rear Height Right", "RH_", "Rear Height", "Right, Rear, Height"},
    {GodsVoice, "TS", "Top Surround", "TS", "Top Surround", "Surround, Top"},
}};

// The index is the channel count, and each row must hold exactly that many positions, because
// FromText gives one identifier to each position of the row. The order matters too: the first
// identifier in the file goes to the first position. Seven channels means two subwoofers, hence
// the repeated ScreenLFE.
const std::array<std::vector<ReferenceChannel>, 9> MultEQXFilterSet::MultEQMatrix = {{
    {},
    {FrontCenter},
    {FrontLeft, FrontRight},
    {FrontLeft, FrontRight, FrontCenter},
    {FrontLeft, FrontRight, SideLeft, SideRight},
    {FrontLeft, FrontRight, FrontCenter, SideLeft, SideRight},
    {FrontLeft, FrontRight, FrontCenter, SideLeft, SideRight, ScreenLFE},
    {FrontLeft, FrontRight, FrontCenter, SideLeft, SideRight, ScreenLFE, ScreenLFE},
    {FrontLeft, FrontRight, FrontCenter, SideLeft, SideRight, RearLeft, RearRight, ScreenLFE},
}};

MultEQXFilterSet::MultEQXFilterSet(int channels, int sampleRate) : MultEQXFilterSet(channels, sampleRate, Utilities::Guid::NewGuid) {}

MultEQXFilterSet::MultEQXFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : MultEQXFilterSet(channels, sampleRate, Utilities::Guid::NewGuid) {}

// The identifiers are drawn in the body because ChannelCount() is usable only once the base class
// has set up the channels. The source is called here and not kept, so it may refer to the caller's
// local variables.
MultEQXFilterSet::MultEQXFilterSet(int channels, int sampleRate, const GuidSource& newGuid)
    : MultEQXRawFilterSet(channels, sampleRate) {
    DrawGuids(newGuid);
}

MultEQXFilterSet::MultEQXFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate,
                                   const GuidSource& newGuid)
    : MultEQXRawFilterSet(channels, sampleRate) {
    DrawGuids(newGuid);
}

// Calls the source once per channel in channel order, which makes guids[i] belong to channel i;
// ProjectText indexes by that.
void MultEQXFilterSet::DrawGuids(const GuidSource& newGuid) {
    guids.clear();
    guids.reserve(static_cast<std::size_t>(ChannelCount()));
    for (int i = 0; i < ChannelCount(); ++i) {
        guids.push_back(newGuid());
    }
}

std::unique_ptr<MultEQXFilterSet> MultEQXFilterSet::FromFile(const std::filesystem::path& path) {
    return FromText(Utilities::Files::ReadAllText(path));
}

// Searches the text for the list instead of parsing the JSON, so whatever stands outside the list
// is ignored. A list of "a" and "b" gives two identifiers, hence row 2 of MultEQMatrix: "a"
// becomes FrontLeft and "b" FrontRight.
std::unique_ptr<MultEQXFilterSet> MultEQXFilterSet::FromText(std::string_view text) {
    const std::size_t key = text.find(guidListKey);
    if (key == std::string_view::npos) {
        throw Common::CorruptionException("channel list");
    }
    const std::size_t start = key + guidListKey.size();
    // The first closing bracket after the key ends the list, so an identifier must not contain
    // one.
    const std::size_t end = text.find(']', start);
    if (end == std::string_view::npos) {
        throw Common::CorruptionException("channel list");
    }
    const std::string_view list = text.substr(start, end - start);
    std::vector<std::string> parsed;
    std::size_t pieceStart = 0;
    while (true) {
        const std::size_t comma = list.find(',', pieceStart);
        const std::string_view piece =
            list.substr(pieceStart, comma == std::string_view::npos ? std::string_view::npos : comma - pieceStart);
        // Taking what lies between the outermost quotes drops the opening bracket, spaces and line
        // ends around an identifier without handling them separately.
        const std::size_t first = piece.find('"');
        const std::size_t last = piece.rfind('"');
        // Rejects a piece with no quote, with a single one, or with an empty pair. An empty list
        // yields one piece without quotes and a trailing comma yields another, so both end here,
        // and the lookup below always gets a count of at least 1.
        if (first == std::string_view::npos || last <= first + 1) {
            throw Common::CorruptionException("guids");
        }
        parsed.emplace_back(piece.substr(first + 1, last - first - 1));
        if (comma == std::string_view::npos) {
            break;
        }
        pieceStart = comma + 1;
    }
    // std::out_of_range for more identifiers than MultEQ-X has layouts.
    const std::vector<ReferenceChannel>& positions = MultEQMatrix.at(parsed.size());
    std::size_t next = 0;
    // The lambda refers to `parsed` and `next`, which is enough because the constructor draws all
    // identifiers before make_unique returns. It is called once per position, and the row has as
    // many positions as there are identifiers, so the index stays in range.
    return std::make_unique<MultEQXFilterSet>(positions, 48000, [&] { return parsed[next++]; });
}

int MultEQXFilterSet::FilterTypeID(const Filters::BiquadFilter& filter) {
    using Filters::BiquadFilterType;
    switch (filter.Type()) {
    case BiquadFilterType::Highpass: return highpassEQType;
    case BiquadFilterType::HighShelf: return highShelfEQType;
    case BiquadFilterType::Lowpass: return lowpassEQType;
    case BiquadFilterType::LowShelf: return lowShelfEQType;
    case BiquadFilterType::PeakingEQ: return peakingEQType;
    default: throw UnsupportedFilterException();
    }
}

// Every part is joined by hand, with a comma after each entry but the last, as JSON allows no
// trailing comma.
std::string MultEQXFilterSet::ProjectText() const {
    if (!valid) {
        throw InvalidSourceException();
    }
    std::string text = "{ \"_measurements\": [], \"_channelDataMap\": {\n";
    for (int i = 0; i < ChannelCount(); ++i) {
        const IIRChannelData& record = GetChannel(i);
        auto row = std::find_if(labeling.begin(), labeling.end(),
                                [&](const Labeling& candidate) { return candidate.position == record.reference; });
        if (row == labeling.end()) {
            throw IOError("A channel that's part of the exported configuration is unsupported by MultEQ-X.");
        }
        // The arguments follow the placeholders {0} to {8} of channelEntry, so a change to one
        // needs the same change in the other. Polarity is passed as text to give the lower-case
        // true or false that JSON requires.
        text += NumberText::Compose(channelEntry, guids[static_cast<std::size_t>(i)], row->designation, row->displayName,
                                    row->pairDesignation, row->pairDisplayName, row->location, record.gain, GetDelay(i),
                                    record.switchPolarity ? "true" : "false");
        text += i + 1 < ChannelCount() ? ",\n" : "\n";
    }
    text += "}, \"OrderedChannelGuids\": [\n";
    for (std::size_t i = 0; i < guids.size(); ++i) {
        text += "\"" + guids[i] + "\"";
        text += i + 1 < guids.size() ? ",\n" : "\n";
    }
    text += "], \"CalibrationSettings\": { \"AutoTrims\": false, \"AutoDistance\": false, \"AutoEnable\": false, "
            "\"AutoBassManagement\": false }, \"TargetCurveSet\": [\n";
    // Collected first and joined afterwards, because channels may have no filters and the nested
    // loops can't tell which filter is the last of all. With no filters the array is simply empty.
    std::vector<std::string> entries;
    for (int i = 0; i < ChannelCount(); ++i) {
        for (const auto& filter : FiltersOf(i)) {
            // Each filter becomes its own item tied to one channel through that channel's
            // identifier; equal filters on two channels are written twice.
            entries.push_back(NumberText::Compose(filterEntry, filter->CenterFreq(), filter->Gain(), filter->Q(),
                                                  FilterTypeID(*filter), guids[static_cast<std::size_t>(i)]));
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += entries[i];
        text += i + 1 < entries.size() ? ",\n" : "\n";
    }
    text += "], \"PositionNames\": {}, \"UsedLocalMicrophones\": {} }";
    return text;
}

void MultEQXFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    // The text is complete before the sink is called, so an exception from ProjectText means
    // nothing is written here.
    sink.WriteText(path, ProjectText());
}

} // namespace Vorlen::Format::FilterSet
