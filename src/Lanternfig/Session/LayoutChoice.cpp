/*
 * Builds a layout choice in one of three kinds, checks it and puts it into words. The factories
 * fill the fields of their kind without checking them, so a wrong value shows up when Check is
 * called and not before. Check and Describe switch on the kind and ignore the fields of the
 * others. The two name lists serve both as the rule for Check and as text in its messages.
 */
#include "Lanternfig/Session/LayoutChoice.h"

#include "Lanternfig/Models/Layout.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>

namespace Lanternfig::Session {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // The separator goes in once there is text before it: "Fronts" and "LFE" become "Fronts,
        // LFE".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

LayoutChoice LayoutChoice::BuiltIn(std::string name) {
    LayoutChoice choice;
    choice.kind = Kind::BuiltIn;
    choice.name = std::move(name);
    return choice;
}

LayoutChoice LayoutChoice::Custom(std::vector<std::string> groups, std::vector<std::string> upfiring) {
    LayoutChoice choice;
    choice.kind = Kind::Custom;
    // A new LayoutChoice starts with the name "5.1", which would otherwise stay on a choice that
    // has no such name.
    choice.name.clear();
    choice.groups = std::move(groups);
    choice.upfiring = std::move(upfiring);
    return choice;
}

LayoutChoice LayoutChoice::MassivelyMultichannel(int channels) {
    LayoutChoice choice;
    choice.kind = Kind::MassivelyMultichannel;
    choice.name.clear();
    choice.channels = channels;
    return choice;
}

const std::vector<std::string>& LayoutChoice::GroupNames() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const std::vector<std::string> names = {"Fronts",   "Center",       "Wides",     "Sides",
                                                   "Rears",    "LFE",          "TopFronts", "TopSides",
                                                   "TopRears", "CenterHeight", "VoiceOfGod"};
    return names;
}

const std::vector<std::string>& LayoutChoice::UpfiringNames() {
    static const std::vector<std::string> names = {"TopFronts", "TopSides", "TopRears"};
    return names;
}

void LayoutChoice::Check() const {
    switch (kind) {
    case Kind::BuiltIn: {
        std::vector<Models::Layout> table = Models::Layout::Layouts();
        // The name has to match in full, capitals included: "stereo" does not find "Stereo".
        bool known = std::any_of(table.begin(), table.end(), [&](const Models::Layout& l) { return l.Name() == name; });
        if (!known) {
            std::string list;
            for (const Models::Layout& l : table) {
                list += (list.empty() ? "" : ", ") + l.Name();
            }
            throw std::invalid_argument("There is no layout \"" + name + "\" (the layouts: " + list + ").");
        }
        return;
    }
    case Kind::Custom:
        if (groups.empty()) {
            throw std::invalid_argument(
                "A custom layout needs at least one loudspeaker group (the groups: " + Joined(GroupNames()) + ").");
        }
        for (const std::string& group : groups) {
            if (!Contains(GroupNames(), group)) {
                throw std::invalid_argument("There is no loudspeaker group \"" + group +
                                            "\" (the groups: " + Joined(GroupNames()) + ").");
            }
        }
        // Runs after the groups themselves have passed. Marking TopFronts with only Fronts
        // switched on gets through the first test, as TopFronts can be marked, and throws at the
        // second.
        for (const std::string& group : upfiring) {
            if (!Contains(UpfiringNames(), group)) {
                throw std::invalid_argument("Only " + Joined(UpfiringNames()) + " can be marked upward-firing, not \"" +
                                            group + "\".");
            }
            if (!Contains(groups, group)) {
                throw std::invalid_argument("The group " + group + " is marked upward-firing but not switched on.");
            }
        }
        return;
    case Kind::MassivelyMultichannel:
        // Both ends are allowed: 1 and 128 pass, 0 and 129 throw.
        if (channels < 1 || channels > 128) {
            throw std::invalid_argument("The 128-channel layout takes 1 to 128 channels, not " +
                                        Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(channels)) +
                                        ".");
        }
        return;
    }
}

std::string LayoutChoice::Describe() const {
    switch (kind) {
    case Kind::BuiltIn: return name;
    case Kind::Custom:
        return "Custom (" + Joined(groups) + (upfiring.empty() ? "" : "; upward-firing: " + Joined(upfiring)) + ")";
    case Kind::MassivelyMultichannel:
        return "128 Channels with " + Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(channels)) +
               (channels == 1 ? " channel" : " channels");
    }
    // Reached only if kind holds a value outside the three enumerators.
    return name;
}

} // namespace Lanternfig::Session
