#pragma once
// Every key of the preference store and its default. The two keys of the custom and unnamed-channel
// layouts ("custom", "128ch") belong to Models::Layout.
#include <cstdint>
#include <string>
#include <string_view>

namespace Lanternfig::Consts {

struct PlayerPrefConsts {
    // The chosen layout: "custom", "128ch" or a built-in layout's name; empty means the default.
    static constexpr const char* layoutName = "layout";
    static constexpr const char* layoutDefault = "";
    // The chosen microphone's device name; empty means the system default.
    static constexpr const char* inputDeviceName = "mic";
    static constexpr const char* inputDeviceDefault = "";
    // Measurement delay, 0 off or 1 on.
    static constexpr const char* measurementDelayName = "s001";
    static constexpr std::int32_t measurementDelayDefault = 0;
    // The generic parametric EQ sliders: maximum boost, maximum cut, gain rounding, number of bands,
    // maximum Q.
    static constexpr const char* genericEQMaxBoostName = "s002";
    static constexpr float genericEQMaxBoostDefault = 2.0f;
    static constexpr const char* genericEQMaxCutName = "s003";
    static constexpr float genericEQMaxCutDefault = 4.0f;
    static constexpr const char* genericEQGainRoundingName = "s004";
    static constexpr float genericEQGainRoundingDefault = 5.0f;
    static constexpr const char* genericEQNumBandsName = "s005";
    static constexpr float genericEQNumBandsDefault = 10.0f;
    static constexpr const char* genericEQMaxQName = "s006";
    static constexpr float genericEQMaxQDefault = 20.0f;
    // The export format chosen for measurements without and with calibration.
    static constexpr const char* exportUncalName = "s007";
    static constexpr std::int32_t exportUncalDefault = 0;
    static constexpr const char* exportCalName = "s008";
    static constexpr std::int32_t exportCalDefault = 0;
    // Upfiring height groups as CustomLayoutElement flags (TopFronts, TopSides, TopRears).
    static constexpr const char* upfiringChannelsName = "s009";
    static constexpr std::int32_t upfiringChannelsDefault = 0;
    // Remember the sign-in, 0 or 1.
    static constexpr const char* rememberLogin = "s010";
    static constexpr std::int32_t rememberLoginDefault = 1;
    // The remembered e-mail address.
    static constexpr const char* username = "s011";
    static constexpr const char* usernameDefault = "";
    // The remembered password: an entry of the secure credential store under this name, never of
    // the preference store.
    static constexpr const char* password = "s012";
    static constexpr const char* passwordDefault = "";
    // The filtering mode of the results (a FilterGenerationMode; 2 is the unified sound field).
    static constexpr const char* filteringMode = "s013";
    static constexpr std::int32_t filteringModeDefault = 2;
    // Whether the app's exports write the headroom a correction needs into the formats that have
    // a place for a level, 0 off or 1 on (as the command line's --headroom auto). Off by default:
    // the files are then as their formats specify them.
    static constexpr const char* writeHeadroomName = "headroom";
    static constexpr std::int32_t writeHeadroomDefault = 0;

    // Stores `value` under `key` when it differs from what is stored (or from `defaultValue` when
    // nothing is); true when it differed, so the caller knows whether to save the store. The
    // password key reads and writes the secure store instead, where an empty value clears the entry.
    static bool UpdateIfChanged(std::string_view key, std::string_view value, std::string_view defaultValue);
    static bool UpdateIfChanged(std::string_view key, float value, float defaultValue);
    static bool UpdateIfChanged(std::string_view key, std::int32_t value, std::int32_t defaultValue);
};

} // namespace Lanternfig::Consts
