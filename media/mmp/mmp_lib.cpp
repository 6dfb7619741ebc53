/*
 * Talks to the media processor through two device files. Commands go as one read-write ioctl
 * carrying a whole block, and events arrive on a second device watched by a thread the library
 * starts. All functions share one function-local MmpState, so mmp_init_library must succeed before
 * commands are issued. mmp_shutdown_library stops that thread before closing the files.
 * mmp_run_cmd checks that a requested reply lies inside the block, issues it through
 * mmp_issue_cmd, and copies the reply out only if the ioctl itself succeeded.
 */
#include "media/mmp/mmp_lib.h"

#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <pthread.h>

namespace {

// Linux _IOWR('k', 1, 1440).
constexpr unsigned long kCommandRequest = (3ul << 30) | (static_cast<unsigned long>(MMP_CMD_SIZE) << 16) | ('k' << 8) | 1;
// The request packs direction 3 (read and write) in the top two bits, the block size in bits 16 to
// 29, then the type 'k' and the number 1. The assertion stops the build if a change to
// MMP_CMD_SIZE alters the encoded request.
static_assert(kCommandRequest == 0xC5A06B01ul);

struct MmpState {
    int devFd = -1;
    int eventFd = -1;
    uint8_t initialized = 0;
    uint8_t threadCreated = 0;
    // Written by the stopping thread, read by the event thread.
    std::atomic<uint8_t> running{0};
    pthread_t thread{};
    // Atomic because mmp_set_event_callback may store a new callback while the event thread loads
    // it.
    std::atomic<mmp_event_callback> callback{nullptr};
};

MmpState& state()
{
    static MmpState s;
    return s;
}

void say(const char* function, int line, const char* text)
{
    std::printf("%s(%d):  %s\n", function, line, text);
    std::fflush(stdout);
}

int openDevice(PfDeviceName device)
{
    const std::string path = pfDevicePath(device);
    const int fd = pfDevOpen(path.c_str(), O_RDWR);
    if (fd < 0) {
        std::printf("%s(%d):  unable to open device %s\n", "mmp_init_device", __LINE__, path.c_str());
        std::fflush(stdout);
    }
    return fd;
}

void closeDevice(int* fd)
{
    if (*fd >= 0) {
        pfDevClose(*fd);
        *fd = -1;
    }
}

// Reads one event when the event device is ready; keeps reading passes short.
void mmp_handle_event(int fd)
{
    mmp_event event;
    const ssize_t n = pfDevRead(fd, &event, sizeof event);
    if (n != static_cast<ssize_t>(sizeof event)) {
        std::printf("%s(%d):  unable to read event: ret=%d\n", __func__, __LINE__, static_cast<int>(n));
        std::fflush(stdout);
        return;
    }
    if (mmp_event_callback callback = state().callback.load(); callback != nullptr) {
        callback(&event);
    }
}

} // namespace

int32_t mmp_run_cmd(mmp_cmd* cmd, void* dst, const void* src, uint32_t length)
{
    if (dst != nullptr && src != nullptr) {
        // The reply must lie inside the block it is copied from.
        const auto* begin = reinterpret_cast<const uint8_t*>(cmd);
        const auto* from = static_cast<const uint8_t*>(src);
        // Example: a src at block byte 12 leaves 1428 bytes, so any length up to 1428 passes. A
        // src exactly at the block's end is allowed only with length 0.
        if (from < begin || from > begin + MMP_CMD_SIZE || length > static_cast<uint32_t>(begin + MMP_CMD_SIZE - from)) {
            std::printf("%s(%d):  reply outside the command block: cmd: %u\n", __func__, __LINE__, cmd->code);
            std::fflush(stdout);
            return -1;
        }
    }
    bool issued = false;
    const int32_t result = mmp_issue_cmd(cmd, &issued);
    // The copy depends on the ioctl succeeding, not on the driver's result word, so a reply is
    // copied even when the command reports an error.
    if (issued && dst != nullptr && src != nullptr) {
        std::memcpy(dst, src, length);
    }
    return result;
}

int32_t mmp_issue_cmd(mmp_cmd* cmd, bool* issued)
{
    *issued = false;
    if (pfDevIoctl(state().devFd, kCommandRequest, cmd) != 0) {
        std::printf("%s(%d):  ioctl returned error: cmd: %d\n", "mmp_run_cmd", __LINE__, static_cast<int>(cmd->code));
        std::fflush(stdout);
        return -1;
    }
    *issued = true;
    return cmd->result;
}

int mmp_init_library()
{
    MmpState& s = state();
    if (s.initialized != 0) {
        return 0;
    }
    // Both files are opened when either descriptor is missing. A failure part-way closes whatever
    // was opened, so a later call starts again from closed files.
    if (s.devFd < 0 || s.eventFd < 0) {
        s.devFd = openDevice(PF_DEVICE_MMP);
        if (s.devFd < 0) {
            say(__func__, __LINE__, "unable to initialize devices");
            mmp_shutdown_library();
            return -1;
        }
        s.eventFd = openDevice(PF_DEVICE_MMP_EVENT);
        if (s.eventFd < 0) {
            say(__func__, __LINE__, "unable to initialize devices");
            closeDevice(&s.devFd);
            mmp_shutdown_library();
            return -1;
        }
    }
    // Running before the thread exists, so a stop that comes first is seen.
    s.running.store(1);
    if (pthread_create(&s.thread, nullptr, mmp_event_thread_function, nullptr) != 0) {
        s.running.store(0);
        say(__func__, __LINE__, "unable to initialize event thread");
        mmp_shutdown_library();
        return -1;
    }
    s.threadCreated = 1;
    s.initialized = 1;
    return 0;
}

void mmp_shutdown_library()
{
    MmpState& s = state();
    if (s.threadCreated != 0) {
        s.running.store(0);
        // The thread sees the cleared flag only after its current select returns, so this join can
        // wait about one second. The files are closed after the join so the thread never selects
        // on a closed descriptor.
        pthread_join(s.thread, nullptr);
        s.threadCreated = 0;
    }
    closeDevice(&s.devFd);
    closeDevice(&s.eventFd);
    s.initialized = 0;
}

void* mmp_event_thread_function(void* /*arg*/)
{
    int oldType = 0;
    if (pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &oldType) != 0) {
        say(__func__, __LINE__, "unable to set thread cancel type");
        return nullptr;
    }
    MmpState& s = state();
    // The descriptor is read once, and the thread keeps using it until running is cleared.
    const int fd = s.eventFd;
    const int width = fd + 1;
    while (s.running.load() != 0) {
        fd_set except;
        // The set and the time-out are rebuilt on each pass because select may change both.
        FD_ZERO(&except);
        FD_SET(fd, &except);
        timeval timeout{1, 0};
        const int n = pfDevSelect(width, nullptr, nullptr, &except, &timeout);
        if (n > 0 && FD_ISSET(fd, &except)) {
            mmp_handle_event(fd);
        } else if (n < 0 && errno != EINTR) {
            // A failing select must not spin: wait out the time-out instead.
            const timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    return nullptr;
}

void mmp_set_event_callback(mmp_event_callback callback) { state().callback.store(callback); }

bool mmp_device_open() { return state().devFd >= 0; }
