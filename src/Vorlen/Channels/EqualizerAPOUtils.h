#pragma once
// Channel names of the Equalizer APO configuration language ("Channel: L", "Copy: L=-1*L") and
// the polarity line that inverts channels, shared by every format that writes an Equalizer APO
// configuration.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Channels {

struct EqualizerAPOUtils {
    // Equalizer APO names the first eight outputs by position; later indexes have no position name.
    static constexpr int LastNamedChannel = 7;

    // "L", "R", "C", "SUB", "RL", "RR", "SL", "SR" for the eight surround positions; any other
    // position by its short name.
    static std::string GetChannelLabel(ReferenceChannel channel);
    // The label of index `channel` in a standard layout of `channels` channels: indexes above 7
    // are "CH" + (channel + 1); others come from the 7.1 table (7 or more channels), the
    // quadraphonic table (fewer than 5) or the 5.1 table. An index the chosen table does not
    // cover, or a negative one, raises std::out_of_range naming "channel".
    static std::string GetChannelLabel(int channel, int channels);
    // The inverse of the first GetChannelLabel for the eight surround names; Unknown otherwise.
    static ReferenceChannel GetReferenceChannel(std::string_view apoName);
    // "Copy:" and " X=-1*X" for every set flag, X = GetChannelLabel(i, flag count); none when no
    // flag is set.
    static std::optional<std::string> GetPolarityLine(const std::vector<bool>& polarities);
    // The same with the labels the configuration uses for its channels (one per flag), so the
    // line inverts the channels its "Channel:" lines name; std::invalid_argument when the counts
    // differ.
    static std::optional<std::string> GetPolarityLine(const std::vector<bool>& polarities,
                                                      const std::vector<std::string>& labels);
};

} // namespace Vorlen::Channels
