#pragma once
// The loudspeaker layout a scripted session chooses, the way a user chooses it: a layout of the
// layout screen's list by its name, a custom layout switched together on the custom-layout screen,
// or the 128-channel layout with a number of channels.
#include <string>
#include <vector>

namespace Lanternfig::Session {

struct LayoutChoice {
    enum class Kind { BuiltIn, Custom, MassivelyMultichannel };

    Kind kind = Kind::BuiltIn;
    // BuiltIn: the name as the layout list shows it ("Stereo", "5.1", "7.1.4", ...).
    std::string name = "5.1";
    // Custom: the groups switched on, by their switches' node names on the custom-layout screen
    // ("Fronts", "Center", "Wides", "Sides", "Rears", "LFE", "TopFronts", "TopSides", "TopRears",
    // "CenterHeight", "VoiceOfGod"); every other group is switched off.
    std::vector<std::string> groups;
    // Custom: the height groups marked upward-firing ("TopFronts", "TopSides", "TopRears").
    std::vector<std::string> upfiring;
    // MassivelyMultichannel: 1 to 128.
    int channels = 3;

    static LayoutChoice BuiltIn(std::string name);
    static LayoutChoice Custom(std::vector<std::string> groups, std::vector<std::string> upfiring = {});
    static LayoutChoice MassivelyMultichannel(int channels);

    // The group names Custom accepts, and those that can be marked upward-firing.
    static const std::vector<std::string>& GroupNames();
    static const std::vector<std::string>& UpfiringNames();

    // std::invalid_argument with a sentence saying what is wrong (an unknown group, an upfiring
    // mark without its group, a channel count out of range, an empty choice).
    void Check() const;

    // For the session's lines: "5.1", "a custom layout (Fronts, Center, ...; upward-firing:
    // TopFronts)", "128 Channels with 3 channels".
    std::string Describe() const;
};

} // namespace Lanternfig::Session
