/*
 * Translates channel lists to WAVE speaker masks and back through one table indexed by
 * ReferenceChannel value. CreateChannelMask looks positions up directly through SpeakerBit, while
 * ParseChannelMask searches the table for each bit. As each speaker bit occurs in the table once,
 * a list that was accepted and given a mask comes back from parsing unchanged.
 */
#include "Vorlen/Format/Consts/RIFFWave.h"

#include "Vorlen/Format/Common/DuplicateChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelOrderException.h"

#include <bit>

namespace Vorlen::Format::Consts {

using Channels::ReferenceChannel;
using Channels::ReferenceChannelCount;
using WEC = RIFFWave::WaveExtensibleChannel;

// Entries must stay in the order of the ReferenceChannel values, since lookups go by position.
// Giving one bit to two positions would make them count as duplicates and let parsing find only
// the first.
const std::array<WEC, ReferenceChannelCount> RIFFWave::extensibleChannelMapping = {
    WEC::FrontLeft,           // FrontLeft
    WEC::FrontRight,          // FrontRight
    WEC::FrontCenter,         // FrontCenter
    WEC::LowFrequencyEffects, // ScreenLFE
    WEC::BackLeft,            // RearLeft
    WEC::BackRight,           // RearRight
    WEC::SideLeft,            // SideLeft
    WEC::SideRight,           // SideRight
    WEC::FrontLeftCenter,     // FrontLeftCenter
    WEC::FrontRightCenter,    // FrontRightCenter
    WEC::None,                // HearingImpaired
    WEC::None,                // VisuallyImpaired
    WEC::Unknown,             // Unknown
    WEC::None,                // MotionData
    WEC::None,                // ExternalData
    WEC::TopFrontLeft,        // TopFrontLeft
    WEC::TopFrontRight,       // TopFrontRight
    WEC::None,                // TopSideLeft
    WEC::None,                // TopSideRight
    WEC::None,                // SignLanguage
    WEC::None,                // BottomSurround
    WEC::TopFrontCenter,      // TopFrontCenter
    WEC::GodsVoice,           // GodsVoice
    WEC::BackCenter,          // RearCenter
    WEC::None,                // WideLeft
    WEC::None,                // WideRight
    WEC::TopBackLeft,         // TopRearLeft
    WEC::TopBackRight,        // TopRearRight
    WEC::TopBackCenter,       // TopRearCenter
};

namespace {

WEC SpeakerBit(ReferenceChannel channel) {
    auto value = static_cast<std::int32_t>(channel);
    // The enum can hold a number outside its members, which must not index the table.
    if (value < 0 || value >= ReferenceChannelCount) {
        return WEC::None;
    }
    return RIFFWave::extensibleChannelMapping[static_cast<std::size_t>(value)];
}

// The highest speaker bit; set bits above it name no speaker.
constexpr std::uint32_t lastSpeakerBit = static_cast<std::uint32_t>(WEC::Unknown);

} // namespace

// Front left, right, centre and ScreenLFE give 1 | 2 | 4 | 8 = 15; an empty list gives 0.
std::int32_t RIFFWave::CreateChannelMask(const std::vector<ReferenceChannel>& channels) {
    std::int32_t mask = 0;
    std::vector<ReferenceChannel> unsupported;
    for (ReferenceChannel channel : channels) {
        WEC bit = SpeakerBit(channel);
        if (bit == WEC::None) {
            // Collected rather than thrown at once, so the exception can list all of them. A
            // duplicate found later in the loop still throws first, and a later Unknown still
            // returns -1.
            unsupported.push_back(channel);
            continue;
        }
        if (bit == WEC::Unknown) {
            return -1;
        }
        auto bitValue = static_cast<std::int32_t>(bit);
        if ((mask & bitValue) != 0) {
            throw Common::DuplicateChannelException();
        }
        mask |= bitValue;
    }
    if (!unsupported.empty()) {
        throw Common::InvalidChannelException(std::move(unsupported));
    }
    // Bits are nonzero and distinct by now, so comparing neighbours is enough. SideLeft (0x200)
    // before RearLeft (0x10) is refused.
    for (std::size_t i = 1; i < channels.size(); ++i) {
        if (static_cast<std::int32_t>(SpeakerBit(channels[i])) < static_cast<std::int32_t>(SpeakerBit(channels[i - 1]))) {
            throw Common::InvalidChannelOrderException();
        }
    }
    return mask;
}

std::vector<ReferenceChannel> RIFFWave::ParseChannelMask(std::int32_t mask) {
    auto bits = static_cast<std::uint32_t>(mask);
    std::vector<ReferenceChannel> result;
    result.reserve(static_cast<std::size_t>(std::popcount(bits)));
    // Shifting the unsigned bit out of the top position gives 0, which ends the loop after bit 31.
    // A signed mask is converted first so that its top bit is handled like the others.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((bits & bit) == 0) {
            continue;
        }
        ReferenceChannel found = ReferenceChannel::Unknown;
        if (bit <= lastSpeakerBit) {
            for (int channel = 0; channel < ReferenceChannelCount; ++channel) {
                if (static_cast<std::uint32_t>(extensibleChannelMapping[static_cast<std::size_t>(channel)]) == bit) {
                    found = static_cast<ReferenceChannel>(channel);
                    break;
                }
            }
        }
        result.push_back(found);
    }
    return result;
}

} // namespace Vorlen::Format::Consts
