#ifndef ZN_PLATFORM_DEVICES_PFDEVSIMCOMMANDS_H
#define ZN_PLATFORM_DEVICES_PFDEVSIMCOMMANDS_H

#include <array>
#include <string_view>

// Every command the simulator's control channel takes, with its words: the
// channel refuses any other, and the command-line client's usage lists these,
// so the two name the same commands.
struct PfDevSimCommand {
    std::string_view name;
    std::string_view words;  // what follows the name, "" for none
};

inline constexpr std::array<PfDevSimCommand, 10> PF_DEVSIM_COMMANDS = {{
    {"hook", "LINE off|on"},
    {"digits", "LINE KEYS"},
    {"mmp-event", "HEX"},
    {"slic-calls", ""},
    {"mmp-commands", ""},
    {"mmp-events", ""},
    {"clear", ""},
    {"state", ""},
    {"reset", ""},
    {"fail", "N [M]"},
}};

// The command of that name, or nullptr.
constexpr const PfDevSimCommand* pfDevSimCommandFind(std::string_view name)
{
    for (const PfDevSimCommand& c : PF_DEVSIM_COMMANDS) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

#endif
