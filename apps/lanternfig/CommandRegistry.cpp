#include "CommandRegistry.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace Lanternfig::App {

namespace {

// Built on first use, so registrations in other files' static objects may run in any order.
std::map<std::string, Command, std::less<>>& Commands() {
    static std::map<std::string, Command, std::less<>> commands;
    return commands;
}

} // namespace

void CommandRegistry::Add(Command command) {
    std::string name = command.name;
    if (!Commands().emplace(name, std::move(command)).second) {
        throw std::logic_error("Two lanternfig commands are named " + name + ".");
    }
}

const Command* CommandRegistry::Find(std::string_view name) {
    auto found = Commands().find(name);
    return found == Commands().end() ? nullptr : &found->second;
}

std::vector<const Command*> CommandRegistry::All() {
    std::vector<const Command*> all;
    for (const auto& [name, command] : Commands()) {
        all.push_back(&command);
    }
    return all;
}

} // namespace Lanternfig::App
