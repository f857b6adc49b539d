#pragma once
// Layouts: the named, ordered lists of loudspeakers a user measures. The order of Channels is the
// order of the measurement run and of the channel records in measurement and recovery files.
//
// The table of built-in layouts is built once from the active locale's names (the first use of
// Locale::Active() builds it); the stereo-only product variant cuts it down to stereo. The chosen
// layout is remembered in the preference "layout" by a key: "custom", "128ch" or a built-in name.
#include "Lanternfig/Language/ILocale.h"
#include "Lanternfig/TargetDevice.h"
#include "Vorlen/Channels/ReferenceChannel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::Models {

class Layout {
public:
    // The layout key and preference of the custom layout: its CustomLayoutElement bit set, by
    // default the fronts only.
    static constexpr const char* playerPref = "custom";
    static constexpr std::int32_t playerPrefDefault = 2;
    // The layout key and preference of the unnamed-channel layout: its channel count. The layout
    // is built with 0 when nothing is stored; its screen offers 32 first.
    static constexpr const char* massivelyMultichannel = "128ch";
    static constexpr std::int32_t massivelyMultichannelDefault = 0;
    static constexpr std::int32_t massivelyMultichannelSelectorDefault = 32;

    Layout(std::string name, std::vector<Vorlen::Channels::ReferenceChannel> channels)
        : name(std::move(name)), channels(std::move(channels)) {}

    // The display name; for built-in layouts also the stored key.
    const std::string& Name() const { return name; }
    const std::vector<Vorlen::Channels::ReferenceChannel>& Channels() const { return channels; }

    bool operator==(const Layout&) const = default;

    // The built-in layouts in menu order, and the fallback layout (the fifth of them).
    static std::vector<Layout> Layouts();
    static Layout DefaultLayout();

    // Builds the table from the language's layout names. Locale::Active() does this on first use.
    static void SetupLayouts(const Language::ILocale& language);
    // The stereo-only product variant: the table holds a single Stereo layout, which is also the
    // default.
    static void UseStereoOnly();

    // The entry of the layout menu for a stored key: 0 custom, 1 to n the built-in layouts, n + 1
    // the unnamed-channel layout; an unknown key gives the default layout's entry; -1 when the
    // table has no default layout.
    static int GetLayoutIndexByName(std::string_view name);

    // The name shown for the loudspeaker at zero-based position `n` of its layout: the locale's
    // name of a named channel, otherwise the ordinal of its position ("1st", "2nd", ...).
    static std::string GetDisplayName(Vorlen::Channels::ReferenceChannel channel, int n, const Language::ILocale& language);
    // The channel name inside an exported filter set. StormAudio sets of the application's own
    // targets use the StormAudio labels; plain StormAudio sets leave the standard positions unnamed
    // (none), so that the set's own label table names them.
    static std::optional<std::string> GetDisplayName(Vorlen::Channels::ReferenceChannel channel, int n,
                                                     const TargetDevice& device, const Language::ILocale& language);
    // The channel of a StormAudio label or a locale channel name (exact match); Unknown otherwise.
    static Vorlen::Channels::ReferenceChannel ParseDisplayName(std::string_view name, const Language::ILocale& language);

    // The StormAudio label of a channel ("LF", "SUB1", ...); none for channels without one.
    static std::optional<std::string_view> StormAudioLabel(Vorlen::Channels::ReferenceChannel channel);

private:
    std::string name;
    std::vector<Vorlen::Channels::ReferenceChannel> channels;
};

struct LayoutExtensions {
    // The layout for a stored key: "custom" and "128ch" are built from their preferences, a
    // built-in name (exact) is that layout, and anything else is the default layout.
    static Layout GetLayoutByName(std::string_view name);
};

} // namespace Lanternfig::Models
