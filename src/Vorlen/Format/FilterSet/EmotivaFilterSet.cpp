/*
 * Turns each channel's filters into a small XML document for an Emotiva processor. The export
 * writes the root file and then one document per channel, and the same label serves as both the
 * location attribute and the file name suffix. That label comes from the loudspeaker position
 * where the processor has a name for it, otherwise from the base class. Q values are fitted to the
 * processor's grid while the text is written; the stored filters stay unchanged.
 */
#include "Vorlen/Format/FilterSet/EmotivaFilterSet.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;

namespace {

std::optional<std::string_view> LocationName(ReferenceChannel position) {
    using enum ReferenceChannel;
    switch (position) {
    case FrontLeft: return "leftFront";
    case FrontRight: return "rightFront";
    case FrontCenter: return "center";
    case ScreenLFE: return "centerSubwoofer";
    case RearLeft: return "leftBack";
    case RearRight: return "rightBack";
    case SideLeft: return "leftSurround";
    case SideRight: return "rightSurround";
    case TopFrontLeft: return "leftFrontHeight";
    case TopFrontRight: return "rightFrontHeight";
    case TopSideLeft: return "leftMiddleHeight";
    case TopSideRight: return "rightMiddleHeight";
    case TopRearLeft: return "leftRearHeight";
    case TopRearRight: return "rightRearHeight";
    // No value tells GetLabel to fall back to the base label.
    default: return std::nullopt;
    }
}

// A label from a channel name may hold characters that end an XML attribute.
std::string EscapeAttribute(std::string_view text) {
    // Works character by character on the input, so the ampersands of inserted entities are not
    // escaped again: "A&B" becomes "A&amp;B".
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The processor's Q range: steps of 0.2 up to 10. A step of 0 would be a filter without
// bandwidth, so very wide filters keep the smallest step.
constexpr double minQ = 0.2;
// Upper end of the clamp in SpeakerFileText.
constexpr double maxQ = 10;

} // namespace

// The position takes precedence over the channel's display name, because the result is also
// written as the speaker location in the document.
std::string EmotivaFilterSet::GetLabel(int channel) const {
    if (auto name = LocationName(GetChannel(channel).reference)) {
        return std::string(*name);
    }
    return IIRFilterSet::GetLabel(channel);
}

std::string EmotivaFilterSet::SpeakerFileText(int channel) const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    text += "<equalization>\n";
    text += "    <speaker location=\"" + EscapeAttribute(GetLabel(channel)) + "\" headroom=\"6\">\n";
    int number = 0;
    // A channel with an empty filter list still yields a complete document, with a speaker element
    // that contains no filters.
    for (const auto& filter : FiltersOf(channel)) {
        ++number;
        // Multiplying by 5 turns steps of 0.2 into whole numbers for the rounding. Q 0.5 gives
        // 2.5, which rounds to the even 2 and so 0.4; Q 0.05 gives 0 and is raised to 0.2; Q 12
        // stays 12 and is cut to 10. The clamp comes last so that a rounded zero cannot get
        // through.
        const double q = std::clamp(RoundHalfEven(filter->Q() * 5) / 5, minQ, maxQ);
        text += NumberText::Compose("        <filter number=\"{0}\">", number) + "\n";
        text += NumberText::Compose("            <frequency>{0:0}</frequency>", filter->CenterFreq()) + "\n";
        text += "            <level>" + NumberText::Format(filter->Gain(), "0.0") + "</level>\n";
        text += "            <Q>" + NumberText::Format(q, "0.00") + "</Q>\n";
        text += "        </filter>\n";
    }
    text += "    </speaker>\n";
    text += "</equalization>\n";
    return text;
}

void EmotivaFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "emo", sink);
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        // Uses GetLabel rather than the display name, so the file name matches the location inside
        // the document before escaping.
        sink.WriteText(CompanionPath(path, base + " " + GetLabel(i) + ".emo"), SpeakerFileText(i));
    }
}

} // namespace Vorlen::Format::FilterSet
