#ifndef ZN_PLATFORM_WANNOTIFY_WANNOTIFY_H
#define ZN_PLATFORM_WANNOTIFY_WANNOTIFY_H

#include <cstddef>
#include <string>
#include <vector>

// The clients of the voice service and of the CWMP agent through which the
// WAN manager reports a WAN connection change: each takes the 60-byte
// connection event and answers 0 when the service accepted it.
//
// The stand-in appends every call's event to a file of the state folder
// ("voip-wan-events.bin" or "cwmp-wan-events.bin", 60 bytes per call, created
// 0600) and answers with the result the service was set to (0 by default;
// PLATFORM_VOIP_RESULT or PLATFORM_CWMP_RESULT, or pfWanNotifySetResult).
// An event that does not reach the file whole (an unusable folder or file, a
// full disk) is answered -1 and said on standard error with the file and the
// cause; what of it was written is cut off again, so the records that follow
// stay on their 60-byte boundaries.

constexpr size_t WAN_NOTIFY_EVENT_SIZE = 60;

int VOIP_setWanConnParam_F(const void* event);
int CWMP_setWanConnParam_F(const void* event);

enum class PfWanService { Voip, Cwmp };

// Makes the service's client answer result from now on, for this process.
void pfWanNotifySetResult(PfWanService service, int result);

// The file that records the service's calls, and the events recorded there.
std::string pfWanNotifyPath(PfWanService service);
std::vector<std::vector<unsigned char>> pfWanNotifyEvents(PfWanService service);

#endif
