#ifndef ZN_PLATFORM_DEVICES_PFDEVPATH_H
#define ZN_PLATFORM_DEVICES_PFDEVPATH_H

#include <string>

// The voice hardware's device files, each with a setting (environment
// variable) so that tests and simulated units can name their own.
enum PfDeviceName {
    PF_DEVICE_SLIC,      // PLATFORM_SLIC_DEVICE, "/dev/slicdrv"
    PF_DEVICE_MMP,       // PLATFORM_MMP_DEVICE, "/dev/mmpdev"
    PF_DEVICE_MMP_EVENT, // PLATFORM_MMP_EVENT_DEVICE, "/dev/mmpevent"
    PF_DEVICE_MEM,       // PLATFORM_MEM_DEVICE, "/dev/mem"
};

std::string pfDevicePath(PfDeviceName device);

// A board marker file such as "force_onu_type": in the folder named by
// PLATFORM_BOARD_DIR, or in "/".
std::string pfBoardMarkerPath(const char* name);

#endif
