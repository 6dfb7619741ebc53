/*
 * Builds the WAN manager's file paths, PON interface name and command time limit from environment
 * settings, falling back to a fixed default for each. An environment value that is missing or
 * empty counts as unset. The time limit also falls back to its default when the text is not a
 * whole number of seconds within range.
 */
#include "wan/src/wan_settings.h"

#include <cstdlib>

namespace {

std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so a setting that is defined but blank still yields the
    // fallback.
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string wan_tmp_file(const std::string& name)
{
    // For example, with no setting, name "x" becomes "/tmp/x".
    return setting("LINTARO_TMP_DIR", "/tmp") + "/" + name;
}

std::string wan_pid_file(const std::string& ifname)
{
    // With the default directory, ifname "wan3" gives "/var/run/dhcpc-wan3.pid".
    return setting("LINTARO_PID_DIR", "/var/run") + "/dhcpc-" + ifname + ".pid";
}

std::string wan_pon_ifname()
{
    return setting("LINTARO_PON_IF", "pon0");
}

int wan_command_timeout_ms()
{
    // A whole number of seconds from 1 to a day; anything else is the default.
    const std::string text = setting("LINTARO_COMMAND_TIMEOUT", "10");
    char* end = nullptr;
    const long seconds = std::strtol(text.c_str(), &end, 10);
    // The text falls back to the default when it has no digits, has anything after the number, or
    // lies outside 1 to 86400. For example "30s" and "0" both give 10000, while "30" gives 30000.
    if (end == text.c_str() || *end != '\0' || seconds < 1 || seconds > 86400) {
        return 10000;
    }
    // The largest accepted value, 86400 seconds, is 86,400,000 ms, which still fits in an int.
    return static_cast<int>(seconds * 1000);
}

std::string wan_policy_dns_file()
{
    return wan_tmp_file("wan-resolv.conf");
}

std::string wan_if_dns_file(const std::string& ifname)
{
    // For ifname "wan3" this is "wan3-resolv.conf" inside the temporary directory.
    return wan_tmp_file(ifname + "-resolv.conf");
}
