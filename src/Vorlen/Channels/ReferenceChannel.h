#pragma once
// The standard loudspeaker positions. Measurement and recovery files store these values as 32-bit
// integers, so a value once given never changes meaning: new positions only ever get new numbers.
#include <cstdint>
#include <string>

namespace Vorlen::Channels {

enum class ReferenceChannel : std::int32_t {
    FrontLeft = 0,
    FrontRight = 1,
    FrontCenter = 2,
    ScreenLFE = 3,
    RearLeft = 4,
    RearRight = 5,
    SideLeft = 6,
    SideRight = 7,
    FrontLeftCenter = 8,
    FrontRightCenter = 9,
    HearingImpaired = 10,
    VisuallyImpaired = 11,
    Unknown = 12,
    MotionData = 13,
    ExternalData = 14,
    TopFrontLeft = 15,
    TopFrontRight = 16,
    TopSideLeft = 17,
    TopSideRight = 18,
    SignLanguage = 19,
    BottomSurround = 20,
    TopFrontCenter = 21,
    GodsVoice = 22,
    RearCenter = 23,
    WideLeft = 24,
    WideRight = 25,
    TopRearLeft = 26,
    TopRearRight = 27,
    TopRearCenter = 28,
};

// Number of defined positions (the values 0 to ReferenceChannelCount - 1).
inline constexpr int ReferenceChannelCount = 29;

// The member's name ("FrontLeft"); the decimal value for a number that names no member, as a
// stored file may hold one.
std::string ToString(ReferenceChannel channel);

} // namespace Vorlen::Channels
