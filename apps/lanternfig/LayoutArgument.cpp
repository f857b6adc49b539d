/*
 * Looks up a --layout value among the built-in layouts by exact, case-sensitive name and gathers
 * the names passed on the way for the error message.
 */
#include "LayoutArgument.h"

#include "lanternfig/CommandLine/ArgumentParser.h"

#include <vector>

namespace Lanternfig::App {

Models::Layout FindLayout(const std::string& wanted) {
    std::vector<Models::Layout> layouts = Models::Layout::Layouts();
    std::string names;
    for (const Models::Layout& layout : layouts) {
        if (layout.Name() == wanted) {
            return layout;
        }
        names += (names.empty() ? "" : ", ") + ("\"" + layout.Name() + "\"");
    }
    // Reached only when no layout matched, so the list holds the full set, e.g. "A", "B".
    throw CommandLine::UsageError("unknown layout \"" + wanted + "\"; the layouts are " + names);
}

} // namespace Lanternfig::App
