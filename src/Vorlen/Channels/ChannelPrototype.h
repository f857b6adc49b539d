#pragma once
// What a loudspeaker position is: a descriptive name and the direction it plays from. One
// prototype per ReferenceChannel, and the home standard channel orders by channel count.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Channels {

struct ChannelPrototype {
    // Horizontal angle in degrees: 0 straight ahead, negative to the left, +-180 behind.
    float Y = 0;
    // Vertical angle in degrees: 0 at ear height, negative above (-45 for height loudspeakers,
    // -90 straight up), positive below.
    float X = 0;
    std::string Name;
    // Carries the low-frequency effects signal.
    bool LFE = false;
    // A data channel with no loudspeaker signal.
    bool Muted = false;

    ChannelPrototype() = default;
    ChannelPrototype(float y, std::string name, bool lfe = false, bool muted = false)
        : Y(y), Name(std::move(name)), LFE(lfe), Muted(muted) {}
    ChannelPrototype(float y, float x, std::string name) : Y(y), X(x), Name(std::move(name)) {}

    // Same direction and the same LFE role; the name and the muted flag do not take part.
    bool Equals(const ChannelPrototype& other) const { return X == other.X && Y == other.Y && LFE == other.LFE; }
    bool operator==(const ChannelPrototype& other) const { return Equals(other); }

    // "Front left (0; -30)", "Low frequency effects(LFE) (0; 0)", "Unused (0; 0) (muted)".
    std::string ToString() const;

    // The home standard order for `count` channels. Counts beyond the largest known order (16)
    // get that order followed by Unknown; a negative count is out of range.
    static std::vector<ReferenceChannel> GetStandardMatrix(int count);
    // The prototype of the `channel`-th entry of the standard order for `channels`.
    static ChannelPrototype Get(int channel, int channels);
    static std::vector<ChannelPrototype> Get(const std::vector<ReferenceChannel>& channels);
    static std::vector<std::string> GetNames(const std::vector<ReferenceChannel>& channels);
    static std::vector<std::string> GetShortNames(const std::vector<ReferenceChannel>& channels);
    // The prototype of a channel; out of range for a value that names no position.
    static const ChannelPrototype& Of(ReferenceChannel channel);
    // "L", "R", "C", "LFE" or "SUB", "RL", "RR", "SL", "SR" (exact, case-sensitive); anything
    // else, the empty name included, is the Unknown prototype. Always a copy.
    static ChannelPrototype FromStandardName(std::string_view name);

    static const ChannelPrototype FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight,
        SideLeft, SideRight, FrontLeftCenter, FrontRightCenter, HearingImpaired, VisuallyImpaired,
        Unknown, MotionData, ExternalData, TopFrontLeft, TopFrontRight, TopSideLeft, TopSideRight,
        SignLanguage, BottomSurround, TopFrontCenter, GodsVoice, RearCenter, WideLeft, WideRight,
        TopRearLeft, TopRearRight, TopRearCenter;

    // The prototypes by ReferenceChannel value.
    static const std::array<ChannelPrototype, ReferenceChannelCount> Mapping;

    // Standard channel orders; index = channel count, 0 to 16.
    static const std::array<std::vector<ReferenceChannel>, 17> HomeStandardMatrix;
};

// Defined here rather than in a source file so that every translation unit that includes this
// header sees them initialised before its own static objects that use them.
inline const ChannelPrototype ChannelPrototype::FrontLeft{-30, "Front left"};
inline const ChannelPrototype ChannelPrototype::FrontRight{30, "Front right"};
inline const ChannelPrototype ChannelPrototype::FrontCenter{0, "Front center"};
inline const ChannelPrototype ChannelPrototype::ScreenLFE{0, "Low frequency effects", true};
inline const ChannelPrototype ChannelPrototype::RearLeft{-150, "Rear left"};
inline const ChannelPrototype ChannelPrototype::RearRight{150, "Rear right"};
inline const ChannelPrototype ChannelPrototype::SideLeft{-110, "Side left"};
inline const ChannelPrototype ChannelPrototype::SideRight{110, "Side right"};
inline const ChannelPrototype ChannelPrototype::FrontLeftCenter{-15, "Front left center"};
inline const ChannelPrototype ChannelPrototype::FrontRightCenter{15, "Front right center"};
inline const ChannelPrototype ChannelPrototype::HearingImpaired{0, "Hearing impaired", false, true};
inline const ChannelPrototype ChannelPrototype::VisuallyImpaired{0, "Visually impaired narrative", false, true};
inline const ChannelPrototype ChannelPrototype::Unknown{0, "Unused", false, true};
inline const ChannelPrototype ChannelPrototype::MotionData{0, "Motion data sync", false, true};
inline const ChannelPrototype ChannelPrototype::ExternalData{0, "External sync signal", false, true};
inline const ChannelPrototype ChannelPrototype::TopFrontLeft{-70, -45, "Top front left"};
inline const ChannelPrototype ChannelPrototype::TopFrontRight{70, -45, "Top front right"};
inline const ChannelPrototype ChannelPrototype::TopSideLeft{-110, -45, "Top side left"};
inline const ChannelPrototype ChannelPrototype::TopSideRight{110, -45, "Top side right"};
inline const ChannelPrototype ChannelPrototype::SignLanguage{0, "Sign language video", false, true};
inline const ChannelPrototype ChannelPrototype::BottomSurround{0, 90, "Bottom surround"};
inline const ChannelPrototype ChannelPrototype::TopFrontCenter{0, -45, "Top front center"};
inline const ChannelPrototype ChannelPrototype::GodsVoice{0, -90, "God's voice"};
inline const ChannelPrototype ChannelPrototype::RearCenter{180, "Rear center"};
inline const ChannelPrototype ChannelPrototype::WideLeft{-70, "Wide left"};
inline const ChannelPrototype ChannelPrototype::WideRight{70, "Wide right"};
inline const ChannelPrototype ChannelPrototype::TopRearLeft{-150, -45, "Top rear left"};
inline const ChannelPrototype ChannelPrototype::TopRearRight{150, -45, "Top rear right"};
inline const ChannelPrototype ChannelPrototype::TopRearCenter{180, -45, "Top rear center"};

inline const std::array<ChannelPrototype, ReferenceChannelCount> ChannelPrototype::Mapping = {
    FrontLeft,       FrontRight,       FrontCenter,   ScreenLFE,      RearLeft,       RearRight,
    SideLeft,        SideRight,        FrontLeftCenter, FrontRightCenter, HearingImpaired,
    VisuallyImpaired, Unknown,         MotionData,    ExternalData,   TopFrontLeft,   TopFrontRight,
    TopSideLeft,     TopSideRight,     SignLanguage,  BottomSurround, TopFrontCenter, GodsVoice,
    RearCenter,      WideLeft,         WideRight,     TopRearLeft,    TopRearRight,   TopRearCenter,
};

namespace StandardMatrixDetail {
using enum ReferenceChannel;
inline const std::vector<ReferenceChannel> base7 = {FrontLeft, FrontRight, FrontCenter, RearLeft, RearRight, SideLeft, SideRight};
inline const std::vector<ReferenceChannel> base8 = {FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight, SideLeft, SideRight};
inline std::vector<ReferenceChannel> Join(const std::vector<ReferenceChannel>& base, std::initializer_list<ReferenceChannel> more) {
    std::vector<ReferenceChannel> result = base;
    result.insert(result.end(), more);
    return result;
}
} // namespace StandardMatrixDetail

inline const std::array<std::vector<ReferenceChannel>, 17> ChannelPrototype::HomeStandardMatrix = [] {
    using namespace StandardMatrixDetail;
    using enum ReferenceChannel;
    return std::array<std::vector<ReferenceChannel>, 17>{
        std::vector<ReferenceChannel>{},
        {FrontCenter},
        {FrontLeft, FrontRight},
        {FrontLeft, FrontRight, FrontCenter},
        {FrontLeft, FrontRight, SideLeft, SideRight},
        {FrontLeft, FrontRight, FrontCenter, SideLeft, SideRight},
        {FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight},
        base7,
        base8,
        Join(base7, {TopFrontLeft, TopFrontRight}),
        Join(base8, {TopFrontLeft, TopFrontRight}),
        Join(base7, {TopFrontLeft, TopFrontRight, TopRearLeft, TopRearRight}),
        Join(base8, {TopFrontLeft, TopFrontRight, TopRearLeft, TopRearRight}),
        Join(base7, {TopFrontLeft, TopFrontCenter, TopFrontRight, TopRearLeft, TopRearCenter, TopRearRight}),
        Join(base8, {TopFrontLeft, TopFrontCenter, TopFrontRight, TopRearLeft, TopRearCenter, TopRearRight}),
        Join(base7, {WideLeft, WideRight, TopFrontLeft, TopFrontCenter, TopFrontRight, TopRearLeft, TopRearCenter, TopRearRight}),
        Join(base8, {WideLeft, WideRight, TopFrontLeft, TopFrontCenter, TopFrontRight, TopRearLeft, TopRearCenter, TopRearRight}),
    };
}();

} // namespace Vorlen::Channels
