/*
 * Maps positions and channel indexes to Equalizer APO labels and back, and builds the line that
 * inverts chosen channels. A position is searched in APO71Positions and its label read from APO71,
 * while GetReferenceChannel walks the same pair the other way; an index up to 7 goes to a table
 * chosen by channel count. The GetPolarityLine that takes only flags makes index labels and hands
 * them to the overload that writes the text.
 */
#include "Vorlen/Channels/EqualizerAPOUtils.h"

#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Utilities/NumberText.h"

#include <array>
#include <stdexcept>

namespace Vorlen::Channels {

namespace {

// Paired by index with APO71Positions, so both must be reordered together.
constexpr std::array<std::string_view, 8> APO71 = {"L", "R", "C", "SUB", "RL", "RR", "SL", "SR"};
constexpr std::array<std::string_view, 4> APO40 = {"L", "R", "RL", "RR"};
// Index 4 is SL here but RL in APO71, so the choice of table changes the label.
constexpr std::array<std::string_view, 6> APO51 = {"L", "R", "C", "SUB", "SL", "SR"};

// The positions of the APO71 names, in the same order.
constexpr std::array<ReferenceChannel, 8> APO71Positions = {
    ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::FrontCenter, ReferenceChannel::ScreenLFE,
    ReferenceChannel::RearLeft,  ReferenceChannel::RearRight,  ReferenceChannel::SideLeft,    ReferenceChannel::SideRight,
};

template <std::size_t N>
std::string FromTable(const std::array<std::string_view, N>& table, int channel) {
    // Only the upper bound is tested; GetChannelLabel rejects negative indexes before calling, and
    // the cast to size_t relies on that.
    if (channel >= static_cast<int>(N)) {
        throw std::out_of_range("channel: index " + Utilities::NumberText::Format(static_cast<std::int64_t>(channel)) +
                                " is outside the standard layout");
    }
    return std::string(table[static_cast<std::size_t>(channel)]);
}

} // namespace

std::string EqualizerAPOUtils::GetChannelLabel(ReferenceChannel channel) {
    for (std::size_t i = 0; i < APO71Positions.size(); ++i) {
        if (APO71Positions[i] == channel) {
            return std::string(APO71[i]);
        }
    }
    // SignLanguage comes out as "SL", the same as SideLeft, and GetReferenceChannel maps that text
    // back to SideLeft.
    return ReferenceChannelExtensions::GetShortName(channel);
}

std::string EqualizerAPOUtils::GetChannelLabel(int channel, int channels) {
    if (channel < 0) {
        throw std::out_of_range("channel: a channel index cannot be negative");
    }
    if (channel > LastNamedChannel) {
        // Widening before adding 1 keeps the largest int from overflowing; index 8 gives "CH9".
        return "CH" + Utilities::NumberText::Format(static_cast<std::int64_t>(channel) + 1);
    }
    if (channels >= 7) {
        return FromTable(APO71, channel);
    }
    if (channels < 5) {
        return FromTable(APO40, channel);
    }
    return FromTable(APO51, channel);
}

ReferenceChannel EqualizerAPOUtils::GetReferenceChannel(std::string_view apoName) {
    for (std::size_t i = 0; i < APO71.size(); ++i) {
        if (APO71[i] == apoName) {
            return APO71Positions[i];
        }
    }
    return ReferenceChannel::Unknown;
}

std::optional<std::string> EqualizerAPOUtils::GetPolarityLine(const std::vector<bool>& polarities) {
    std::vector<std::string> labels;
    labels.reserve(polarities.size());
    const int count = static_cast<int>(polarities.size());
    for (int i = 0; i < count; ++i) {
        // Only the inverted channels are named, so only their labels are needed.
        labels.push_back(polarities[static_cast<std::size_t>(i)] ? GetChannelLabel(i, count) : std::string());
    }
    // Six flags with only indexes 3 and 4 set give "Copy: SUB=-1*SUB SL=-1*SL".
    return GetPolarityLine(polarities, labels);
}

std::optional<std::string> EqualizerAPOUtils::GetPolarityLine(const std::vector<bool>& polarities,
                                                              const std::vector<std::string>& labels) {
    // Checked before the loop, which reads labels[i] with no bounds test of its own.
    if (labels.size() != polarities.size()) {
        throw std::invalid_argument("labels: one label per polarity flag is needed");
    }
    std::string line = "Copy:";
    bool any = false;
    for (std::size_t i = 0; i < polarities.size(); ++i) {
        if (polarities[i]) {
            line += " " + labels[i] + "=-1*" + labels[i];
            any = true;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return line;
}

} // namespace Vorlen::Channels
