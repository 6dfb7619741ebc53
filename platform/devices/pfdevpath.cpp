/*
 * Resolves each voice device file and board marker path from an environment setting, falling back
 * to a fixed default when the setting is unset or empty.
 */
#include "platform/devices/pfdevpath.h"

#include <cstdlib>

namespace {

std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so PLATFORM_SLIC_DEVICE="" still gives "/dev/slicdrv".
    return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

std::string pfDevicePath(PfDeviceName device)
{
    switch (device) {
    case PF_DEVICE_SLIC:
        return setting("PLATFORM_SLIC_DEVICE", "/dev/slicdrv");
    case PF_DEVICE_MMP:
        return setting("PLATFORM_MMP_DEVICE", "/dev/mmpdev");
    case PF_DEVICE_MMP_EVENT:
        return setting("PLATFORM_MMP_EVENT_DEVICE", "/dev/mmpevent");
    case PF_DEVICE_MEM:
        return setting("PLATFORM_MEM_DEVICE", "/dev/mem");
    }
    return {};
}

std::string pfBoardMarkerPath(const char* name)
{
    std::string dir = setting("PLATFORM_BOARD_DIR", "/");
    // A folder "/tmp/board" with name "x" gives "/tmp/board/x"; the default "/" gives "/x".
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir + name;
}
