#pragma once
// Which platform's capture rules apply. Android's capture refuses rates the hardware does not offer
// and says nothing about its range, so the block reader tries a list of rates there; elsewhere it
// asks the device for its range. The reader takes the value from here unless told otherwise (tests
// run the Android rules on a fake device).
namespace Vorlen::Input {

enum class CapturePlatform {
    Android,
    Other,
};

#if defined(__ANDROID__)
inline constexpr CapturePlatform CurrentCapturePlatform = CapturePlatform::Android;
#else
inline constexpr CapturePlatform CurrentCapturePlatform = CapturePlatform::Other;
#endif

} // namespace Vorlen::Input
