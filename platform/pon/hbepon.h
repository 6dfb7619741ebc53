#ifndef ZN_PLATFORM_PON_HBEPON_H
#define ZN_PLATFORM_PON_HBEPON_H

#include <cstdint>
#include <string>

// The PON driver library as the management program calls it. The
// stand-in keeps what was commanded in memory (one process) and lets tests
// set the counters and make the next call fail.

constexpr uint32_t HB_EPON_FEC_FLAGS = 10;
constexpr uint32_t HB_EPON_PM_COUNTS = 12;

// A counter request: MAC id and counter group in, the group's counts out.
struct HbEponPmRequest {
    uint32_t macId;
    uint32_t group;
    uint32_t counts[HB_EPON_PM_COUNTS];
};

// 0, or -1 with errno set.
int hbEponFecConfig(const uint32_t* flags);
// enable 0 or 1; 0, or -1 with errno set.
int hbEponSetHoldover(uint32_t time, uint32_t enable);
// Fills the counts of the request's group; 0, or -1 with errno set (also
// for a MAC id other than 0 or a group outside 1-4).
int hbEponGetPmCnt(HbEponPmRequest* request);

// Writes text to one of the driver's sysfs attributes (for example
// "txEn"): a file in PLATFORM_PON_SYSFS_DIR, or the unit's
// "/sys/devices/platform/epon/cfg". 0, or -1.
int hbEponSysfsWrite(const char* attribute, const std::string& text);

// The simulated driver's side, for tests.
struct HbEponSimState {
    uint32_t fecFlags[HB_EPON_FEC_FLAGS];
    uint32_t fecCalls;
    uint32_t holdoverTime;
    uint32_t holdoverEnable;
    uint32_t holdoverCalls;
};
const HbEponSimState& hbEponSimState();
// The counts the next reads of a group (1-4) return.
void hbEponSimSetCounts(uint32_t group, const uint32_t* counts);
// The next driver call fails with errno set to error.
void hbEponSimFailNext(int error);
void hbEponSimReset();

#endif
