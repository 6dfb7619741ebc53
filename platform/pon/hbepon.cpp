/*
 * Simulates the PON driver library in process memory. Configuration calls record their arguments
 * in one shared state record, and counter reads copy from four per-group tables that tests fill.
 * Each of the three driver calls consults admit first, so a test can make exactly the next call
 * fail with a chosen errno. Sysfs writes append to files in a folder. hbEponSimReset clears the
 * state, the counters and any pending failure.
 */
#include "platform/pon/hbepon.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

HbEponSimState state;
// Row g-1 holds group g's counters, for groups 1 to 4.
uint32_t counts[4][HB_EPON_PM_COUNTS];
int failNext = 0;

// True when the call goes on; false (errno set) when a failure was asked for.
bool admit()
{
    if (failNext == 0) {
        return true;
    }
    errno = failNext;
    // The request is cleared here, so only one call fails.
    failNext = 0;
    return false;
}

}  // namespace

int hbEponFecConfig(const uint32_t* flags)
{
    if (!admit()) {
        return -1;
    }
    // flags must point at HB_EPON_FEC_FLAGS words.
    std::memcpy(state.fecFlags, flags, sizeof state.fecFlags);
    ++state.fecCalls;
    return 0;
}

int hbEponSetHoldover(uint32_t time, uint32_t enable)
{
    if (!admit()) {
        return -1;
    }
    // admit runs before this check, so a pending failure is used up even by a call with bad
    // arguments.
    if (enable > 1) {
        errno = EINVAL;
        return -1;
    }
    state.holdoverTime = time;
    state.holdoverEnable = enable;
    ++state.holdoverCalls;
    return 0;
}

int hbEponGetPmCnt(HbEponPmRequest* request)
{
    if (!admit()) {
        return -1;
    }
    if (request == nullptr || request->macId != 0 || request->group < 1 || request->group > 4) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(request->counts, counts[request->group - 1], sizeof request->counts);
    return 0;
}

int hbEponSysfsWrite(const char* attribute, const std::string& text)
{
    // Rejecting slashes, empty names and a leading dot keeps the path inside the folder: "../txEn"
    // and "" both return -1.
    if (attribute == nullptr || std::strchr(attribute, '/') != nullptr || attribute[0] == '\0' ||
        attribute[0] == '.') {
        return -1;
    }
    const char* dir = std::getenv("PLATFORM_PON_SYSFS_DIR");
    std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/sys/devices/platform/epon/cfg") + "/" +
                       attribute;
    // An attribute takes one write per value, as sysfs does; the stand-in
    // keeps every write, one a line.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    // A short write counts as a failure.
    return n == static_cast<ssize_t>(text.size()) ? 0 : -1;
}

const HbEponSimState& hbEponSimState()
{
    return state;
}

void hbEponSimSetCounts(uint32_t group, const uint32_t* values)
{
    // Groups outside 1 to 4 are ignored without notice.
    if (group >= 1 && group <= 4) {
        std::memcpy(counts[group - 1], values, sizeof counts[0]);
    }
}

void hbEponSimFailNext(int error)
{
    failNext = error;
}

void hbEponSimReset()
{
    state = HbEponSimState{};
    std::memset(counts, 0, sizeof counts);
    failNext = 0;
}
