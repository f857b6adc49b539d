#pragma once
// The texts that the platform-independent code needs (layout and channel names, the labels of
// exported curves, ordinal numbers). The application's full text catalogue, Locale, includes them.
#include <string>

namespace Lanternfig::Language {

class ILocale {
public:
    virtual ~ILocale() = default;

    // Names of the built-in layouts, in the order of the layout table.
    virtual std::string Stereo() const = 0;
    virtual std::string Quadro() const = 0;
    virtual std::string Surround51() const = 0;
    virtual std::string Surround512Front() const = 0;
    virtual std::string Surround512Side() const = 0;
    virtual std::string Surround514() const = 0;
    virtual std::string Surround516() const = 0;
    virtual std::string Surround71() const = 0;
    virtual std::string Surround712Front() const = 0;
    virtual std::string Surround712Side() const = 0;
    virtual std::string Surround714() const = 0;
    virtual std::string Surround716() const = 0;
    virtual std::string Surround91() const = 0;
    virtual std::string Surround912Front() const = 0;
    virtual std::string Surround912Side() const = 0;
    virtual std::string Surround914() const = 0;
    virtual std::string Surround916() const = 0;

    // Display names of the named loudspeaker positions.
    virtual std::string FrontLeft() const = 0;
    virtual std::string FrontRight() const = 0;
    virtual std::string FrontCenter() const = 0;
    virtual std::string ScreenLFE() const = 0;
    virtual std::string WideLeft() const = 0;
    virtual std::string WideRight() const = 0;
    virtual std::string SideLeft() const = 0;
    virtual std::string SideRight() const = 0;
    virtual std::string RearLeft() const = 0;
    virtual std::string RearRight() const = 0;
    virtual std::string TopFrontLeft() const = 0;
    virtual std::string TopFrontRight() const = 0;
    virtual std::string TopSideLeft() const = 0;
    virtual std::string TopSideRight() const = 0;
    virtual std::string TopRearLeft() const = 0;
    virtual std::string TopRearRight() const = 0;
    virtual std::string TopFrontCenter() const = 0;
    virtual std::string GodsVoice() const = 0;

    // Labels of exported curves; the postfixes start with a space, as they follow a channel name.
    virtual std::string CorrectionPostfix() const = 0;
    virtual std::string NearfieldPostfix() const = 0;
    virtual std::string MLPPostfix() const = 0;
    virtual std::string RoomCurvePostfix() const = 0;
    virtual std::string RoomAverage() const = 0;
    virtual std::string OnAxisPostfix() const = 0;
    virtual std::string InRoomPostfix() const = 0;
    virtual std::string InRoomDIPostfix() const = 0;
    virtual std::string GlobalTarget() const = 0;

    // The ordinal number of n ("1st", "2nd", "11th", ...): the name of an unnamed loudspeaker.
    virtual std::string Nth(int n) const = 0;
};

} // namespace Lanternfig::Language
