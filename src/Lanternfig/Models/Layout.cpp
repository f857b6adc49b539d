/*
 * Keeps the selectable layouts in a mutex-guarded table and translates between layouts, channels
 * and their names. SetupLayouts fills the table with names from a locale, UseStereoOnly replaces
 * it, and readers first ask for the active locale and then copy entries out under the lock.
 * Layouts are found by their localized names, so a name from another language may match nothing
 * and lead to the default. The custom and the massively multichannel layout are not in the table:
 * they are built from preferences on request.
 */
#include "Lanternfig/Models/Layout.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/Tracer.h"
#include "Platform/Services.h"
#include "Vorlen/Channels/ChannelPrototype.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace Lanternfig::Models {

using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

namespace {

// The mutex guards both members, which are replaced under one lock so that the default belongs to
// the list beside it. The default is empty until the first setup.
struct Table {
    std::mutex mutex;
    std::vector<Layout> layouts;
    std::optional<Layout> defaultLayout;
};

Table& LayoutTable() {
    // Constructed on first use, and by the language's rules only once even when threads race for
    // it.
    static Table table;
    return table;
}

// Position of the default layout in the built-in table.
constexpr std::size_t defaultLayoutIndex = 4;

struct NamedChannel {
    ReferenceChannel channel;
    // A pointer to the locale's method instead of a text, so one table serves whichever language
    // the caller passes.
    std::string (Language::ILocale::*name)() const;
};

// The named channels, in the order in which display names are matched.
const std::array<NamedChannel, 18> namedChannels = {{
    {FrontLeft, &Language::ILocale::FrontLeft},
    {FrontRight, &Language::ILocale::FrontRight},
    {FrontCenter, &Language::ILocale::FrontCenter},
    {ScreenLFE, &Language::ILocale::ScreenLFE},
    {WideLeft, &Language::ILocale::WideLeft},
    {WideRight, &Language::ILocale::WideRight},
    {SideLeft, &Language::ILocale::SideLeft},
    {SideRight, &Language::ILocale::SideRight},
    {RearLeft, &Language::ILocale::RearLeft},
    {RearRight, &Language::ILocale::RearRight},
    {TopFrontLeft, &Language::ILocale::TopFrontLeft},
    {TopFrontRight, &Language::ILocale::TopFrontRight},
    {TopSideLeft, &Language::ILocale::TopSideLeft},
    {TopSideRight, &Language::ILocale::TopSideRight},
    {TopRearLeft, &Language::ILocale::TopRearLeft},
    {TopRearRight, &Language::ILocale::TopRearRight},
    {TopFrontCenter, &Language::ILocale::TopFrontCenter},
    {GodsVoice, &Language::ILocale::GodsVoice},
}};

struct StormAudioEntry {
    ReferenceChannel channel;
    std::string_view label;
};

// TopFrontCenter and GodsVoice have no label here, so GetDisplayName falls back to their names in
// the language.
constexpr std::array<StormAudioEntry, 16> stormAudioLabels = {{
    {FrontLeft, "LF"},         {FrontRight, "RF"},     {FrontCenter, "C"},      {ScreenLFE, "SUB1"},
    {RearLeft, "LB"},          {RearRight, "RB"},      {SideLeft, "LS"},        {SideRight, "RS"},
    {WideLeft, "LW"},          {WideRight, "RW"},      {TopFrontLeft, "LFH"},   {TopFrontRight, "RFH"},
    {TopSideLeft, "LMH"},      {TopSideRight, "RMH"},  {TopRearLeft, "LBH"},    {TopRearRight, "RBH"},
}};

// The positions a plain StormAudio set names from its own label table.
constexpr std::array<ReferenceChannel, 16> stormAudioUnnamed = {
    FrontLeft,     FrontRight,    FrontCenter, ScreenLFE,      RearLeft,  RearRight,   SideLeft,     SideRight,
    TopFrontLeft,  TopFrontRight, TopSideLeft, TopSideRight,   TopFrontCenter, GodsVoice, TopRearLeft, TopRearRight,
};

std::vector<Layout> BuiltInLayouts(const Language::ILocale& l) {
    const std::vector<ReferenceChannel> base5 = {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft};
    const std::vector<ReferenceChannel> base7 = {FrontLeft, FrontCenter, FrontRight, SideRight, RearRight, RearLeft, SideLeft};
    const std::vector<ReferenceChannel> base9 = {FrontLeft, FrontCenter, FrontRight, WideRight, SideRight,
                                                 RearRight, RearLeft,    SideLeft,   WideLeft};
    // Takes the base by value, so the shared base lists stay unchanged for the next layout.
    auto with = [](std::vector<ReferenceChannel> base, std::initializer_list<ReferenceChannel> more) {
        base.insert(base.end(), more);
        return base;
    };
    // Positions matter: defaultLayoutIndex 4 picks Surround512Side, and GetLayoutIndexByName
    // reports places in this list. An entry inserted before it would shift both.
    return {
        Layout(l.Stereo(), Vorlen::Channels::ChannelPrototype::GetStandardMatrix(2)),
        Layout(l.Quadro(), {FrontLeft, FrontRight, SideRight, SideLeft}),
        Layout(l.Surround51(), with(base5, {ScreenLFE})),
        Layout(l.Surround512Front(), with(base5, {TopFrontLeft, TopFrontRight, ScreenLFE})),
        Layout(l.Surround512Side(), with(base5, {TopSideLeft, TopSideRight, ScreenLFE})),
        Layout(l.Surround514(), with(base5, {TopFrontLeft, TopFrontRight, TopRearRight, TopRearLeft, ScreenLFE})),
        Layout(l.Surround516(), with(base5, {TopFrontLeft, TopFrontRight, TopSideRight, TopRearRight, TopRearLeft,
                                             TopSideLeft, ScreenLFE})),
        Layout(l.Surround71(), base7),
        Layout(l.Surround712Front(), with(base7, {TopFrontLeft, TopFrontRight, ScreenLFE})),
        Layout(l.Surround712Side(), with(base7, {TopSideLeft, TopSideRight, ScreenLFE})),
        Layout(l.Surround714(), with(base7, {TopFrontLeft, TopFrontRight, TopRearRight, TopRearLeft, ScreenLFE})),
        Layout(l.Surround716(), with(base7, {TopFrontLeft, TopFrontRight, TopSideRight, TopRearRight, TopRearLeft,
                                             TopSideLeft, ScreenLFE})),
        Layout(l.Surround91(), base9),
        Layout(l.Surround912Front(), with(base9, {TopFrontRight, TopFrontLeft, ScreenLFE})),
        Layout(l.Surround912Side(), with(base9, {TopSideRight, TopSideLeft, ScreenLFE})),
        Layout(l.Surround914(), with(base9, {TopFrontLeft, TopFrontRight, TopRearRight, TopRearLeft, ScreenLFE})),
        Layout(l.Surround916(), with(base9, {TopFrontLeft, TopFrontRight, TopSideRight, TopRearRight, TopRearLeft,
                                             TopSideLeft, ScreenLFE})),
    };
}

// The table exists once the active locale does; asking for it first makes sure of that.
Table& ReadyTable() {
    // Belongs before the caller's lock: SetupLayouts takes the same non-recursive mutex, so a
    // locale that fills the table while it is held would deadlock.
    Language::Locale::Active();
    return LayoutTable();
}

} // namespace

std::vector<Layout> Layout::Layouts() {
    Table& table = ReadyTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Returns a copy, so callers can walk the list without the lock while another thread replaces
    // the table.
    return table.layouts;
}

Layout Layout::DefaultLayout() {
    Table& table = ReadyTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return *table.defaultLayout;
}

void Layout::SetupLayouts(const Language::ILocale& language) {
    // Built before locking, so the calls into the locale run outside the mutex. The default is
    // copied out before the list is moved away.
    std::vector<Layout> layouts = BuiltInLayouts(language);
    Layout defaultLayout = layouts[defaultLayoutIndex];
    Table& table = LayoutTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.layouts = std::move(layouts);
    table.defaultLayout = std::move(defaultLayout);
}

void Layout::UseStereoOnly() {
    // Asking for the active locale comes before the table is written, so a setup it triggers
    // cannot overwrite the stereo list afterwards. A later SetupLayouts brings the full list back.
    Layout stereo(Language::Locale::Active().Stereo(), {FrontLeft, FrontRight});
    Table& table = LayoutTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.layouts = {stereo};
    table.defaultLayout = stereo;
}

// Index 0 is the custom layout, the table follows from 1, and the massively multichannel layout
// comes last. With the 17 built-in layouts, stereo is 1, the default 5 and the last 18; after
// UseStereoOnly the last is 2.
int Layout::GetLayoutIndexByName(std::string_view name) {
    if (name == playerPref) {
        return 0;
    }
    Table& table = ReadyTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::vector<Layout>& layouts = table.layouts;
    if (name == massivelyMultichannel) {
        return static_cast<int>(layouts.size()) + 1;
    }
    auto named = std::find_if(layouts.begin(), layouts.end(), [&](const Layout& l) { return l.Name() == name; });
    if (named != layouts.end()) {
        return static_cast<int>(named - layouts.begin()) + 1;
    }
    // An unknown name gets the default's index; -1 remains for a table that does not contain its
    // own default.
    auto fallback = std::find(layouts.begin(), layouts.end(), *table.defaultLayout);
    if (fallback != layouts.end()) {
        return static_cast<int>(fallback - layouts.begin()) + 1;
    }
    return -1;
}

std::string Layout::GetDisplayName(ReferenceChannel channel, int n, const Language::ILocale& language) {
    for (const NamedChannel& named : namedChannels) {
        if (named.channel == channel) {
            return (language.*named.name)();
        }
    }
    // The position n counts from 0 and the text from 1: an unnamed channel at n = 8 asks for
    // Nth(9).
    return language.Nth(n + 1);
}

std::optional<std::string> Layout::GetDisplayName(ReferenceChannel channel, int n, const TargetDevice& device,
                                                  const Language::ILocale& language) {
    // With a target other than None, FrontLeft becomes "LF". With None it yields no name at all,
    // while WideLeft, absent from stormAudioUnnamed, still gets its name in the language.
    if (device.device == Vorlen::Format::FilterSet::FilterSetTarget::StormAudio) {
        if (device.lfTarget != Process::LanternfigTarget::None) {
            if (std::optional<std::string_view> label = StormAudioLabel(channel)) {
                return std::string(*label);
            }
        } else if (std::find(stormAudioUnnamed.begin(), stormAudioUnnamed.end(), channel) != stormAudioUnnamed.end()) {
            return std::nullopt;
        }
    }
    return GetDisplayName(channel, n, language);
}

ReferenceChannel Layout::ParseDisplayName(std::string_view name, const Language::ILocale& language) {
    // Labels are tried before localized names, so a label wins should a language use the same
    // text. Matching is exact, including case.
    for (const StormAudioEntry& entry : stormAudioLabels) {
        if (entry.label == name) {
            return entry.channel;
        }
    }
    for (const NamedChannel& named : namedChannels) {
        if ((language.*named.name)() == name) {
            return named.channel;
        }
    }
    // Also the answer for numbered names from Nth, which stand for no particular channel.
    return Unknown;
}

std::optional<std::string_view> Layout::StormAudioLabel(ReferenceChannel channel) {
    for (const StormAudioEntry& entry : stormAudioLabels) {
        if (entry.channel == channel) {
            // The view refers to a string literal, so it stays valid for the whole run.
            return entry.label;
        }
    }
    return std::nullopt;
}

Layout LayoutExtensions::GetLayoutByName(std::string_view name) {
    LANTERNFIG_TRACE(name);
    if (name == Layout::playerPref) {
        // The layout's name doubles as the preference key. The stored bits select groups, so 0
        // gives a layout without channels.
        std::int32_t groups = Platform::Services::Preferences()->GetInt(Layout::playerPref, Layout::playerPrefDefault);
        return Layout(Language::Locale::Active().Custom(), CustomLayoutElementExtensions::UnpackReferenceChannels(groups));
    }
    if (name == Layout::massivelyMultichannel) {
        std::int32_t count = Platform::Services::Preferences()->GetInt(Layout::massivelyMultichannel,
                                                                       Layout::massivelyMultichannelDefault);
        // A negative count can only come from a damaged store; it means no channels.
        std::size_t channels = count > 0 ? static_cast<std::size_t>(count) : 0;
        // Each channel is Unknown, so a count of 12 gives twelve entries that GetDisplayName can
        // tell apart only by position.
        return Layout(Language::Locale::Active().MassivelyMultichannel(), std::vector<ReferenceChannel>(channels, Unknown));
    }
    // The loop keeps the temporary copy alive, and the match is returned by value, so nothing
    // refers to the list afterwards.
    for (Layout& layout : Layout::Layouts()) {
        if (layout.Name() == name) {
            return layout;
        }
    }
    return Layout::DefaultLayout();
}

} // namespace Lanternfig::Models
