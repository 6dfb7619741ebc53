/*
 * Implements the simulated device backend around one process-wide State, guarded by its mutex,
 * that holds the device paths, open descriptors, queued events and register pages. Opening a
 * simulated path creates a nonblocking eventfd that serves as the descriptor, and updateReadiness
 * keeps each eventfd's counter nonzero exactly while its device has something pending, so the
 * kernel's select can wait on it. Ioctls are handed to slicIoctl or mmpIoctl by device, reads pop
 * media processor events, and mmap hands out zero-filled 4096-byte pages keyed by offset.
 * pfDevSimInstall resets the recorded state and installs the table of these calls; the test
 * helpers read and change the same State under the same lock.
 */
#include "platform/devices/pfdevsim.h"

#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevsimstate.h"
#include "platform/pfbytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pfdevsim {

// A function-local static, built on first use and shared by the simulated calls and the test
// helpers.
State& state()
{
    static State s;
    return s;
}

namespace {

constexpr size_t kPageSize = 4096;

// Only line chip batches and media processor events can be pending; eventfds of the other devices
// never become readable.
bool pending(const State& s, PfDeviceName device)
{
    switch (device) {
    case PF_DEVICE_SLIC:
        return !s.slicBatches.empty();
    case PF_DEVICE_MMP_EVENT:
        return !s.mmpEvents.empty();
    default:
        return false;
    }
}

Descriptor* find(State& s, int fd)
{
    auto it = s.descriptors.find(fd);
    return it == s.descriptors.end() ? nullptr : &it->second;
}

// paths and present are indexed by PfDeviceName, so the index of the first matching path is the
// device; a path that matches nothing, or whose device is marked absent, fails with ENOENT.
int simOpen(const char* path, int flags)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.paths.size(); ++i) {
        if (s.paths[i] != path) {
            continue;
        }
        if (!s.present[i]) {
            break;
        }
        // The caller holds the eventfd itself as the descriptor, so numbers come from the kernel
        // and cannot clash with other open files.
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        const auto device = static_cast<PfDeviceName>(i);
        s.descriptors[fd] = Descriptor{device, flags};
        // Raises the new eventfd at once when events are already queued, so a select right after
        // open sees them.
        updateReadiness(s, device);
        return fd;
    }
    errno = ENOENT;
    return -1;
}

// Only descriptors this backend opened are accepted; the record is dropped before the eventfd is
// closed.
int simClose(int fd)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.descriptors.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return ::close(fd);
}

int simFcntl(int fd, int cmd, int arg)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Descriptor* d = find(s, fd);
    if (d == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (cmd == F_GETFL) {
        return d->flags;
    }
    if (cmd == F_SETFL) {
        // As with the kernel, F_SETFL keeps the access mode from open and takes the other bits
        // from arg: flags O_RDWR with arg O_NONBLOCK gives O_RDWR|O_NONBLOCK.
        d->flags = (d->flags & O_ACCMODE) | (arg & ~O_ACCMODE);
        return 0;
    }
    errno = EINVAL;
    return -1;
}

int simIoctl(int fd, unsigned long request, void* arg)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Descriptor* d = find(s, fd);
    if (d == nullptr) {
        errno = EBADF;
        return -1;
    }
    // A null argument fails with EFAULT before any device handler runs.
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (d->device == PF_DEVICE_SLIC) {
        return slicIoctl(s, request, arg);
    }
    if (d->device == PF_DEVICE_MMP) {
        return mmpIoctl(s, request, arg);
    }
    // The event and memory devices take no ioctls.
    errno = ENOTTY;
    return -1;
}

ssize_t simRead(int fd, void* buf, size_t count)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Descriptor* d = find(s, fd);
    if (d == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (d->device != PF_DEVICE_MMP_EVENT) {
        errno = EINVAL;
        return -1;
    }
    // An empty queue fails with EAGAIN instead of waiting, whatever flags the descriptor carries.
    if (s.mmpEvents.empty()) {
        errno = EAGAIN;
        return -1;
    }
    const std::vector<uint8_t> event = std::move(s.mmpEvents.front());
    s.mmpEvents.pop_front();
    // This count is what simSelect copies into mmpTakenAtWait when a reader comes back to wait;
    // updateReadiness drains the eventfd once the last event is gone.
    ++s.mmpEventsTaken;
    updateReadiness(s, PF_DEVICE_MMP_EVENT);
    // One event is one read: a 240-byte event read into a 100-byte buffer returns 100, and the
    // other 140 bytes are lost.
    const size_t n = std::min(count, event.size());
    std::memcpy(buf, event.data(), n);
    return static_cast<ssize_t>(n);
}

// A simulated device in the exception set is watched through its eventfd in
// the read set; the kernel's select() does the waiting (and stays a
// cancellation point), and the answer is mapped back to the sets asked for.
int simSelect(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout)
{
    fd_set realRead;
    fd_set realExcept;
    FD_ZERO(&realRead);
    FD_ZERO(&realExcept);
    fd_set askedRead;
    fd_set askedExcept;
    FD_ZERO(&askedRead);
    FD_ZERO(&askedExcept);
    // Descriptors whose answer must be mapped back, since for them only the read set is asked of
    // the kernel.
    std::vector<int> simulated;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (int fd = 0; fd < nfds; ++fd) {
            const bool inRead = readFds != nullptr && FD_ISSET(fd, readFds);
            const bool inExcept = exceptFds != nullptr && FD_ISSET(fd, exceptFds);
            if (inRead) {
                FD_SET(fd, &askedRead);
            }
            if (inExcept) {
                FD_SET(fd, &askedExcept);
            }
            if (const Descriptor* d = find(s, fd); d != nullptr) {
                if (inRead || inExcept) {
                    FD_SET(fd, &realRead);
                    simulated.push_back(fd);
                    if (d->device == PF_DEVICE_MMP_EVENT) {
                        // Records how many events had been taken when a reader came back to wait
                        // on the event device.
                        s.mmpTakenAtWait = s.mmpEventsTaken;
                    }
                }
            } else {
                if (inRead) {
                    FD_SET(fd, &realRead);
                }
                if (inExcept) {
                    FD_SET(fd, &realExcept);
                }
            }
        }
    }
    // The write set passes straight through; timeouts, signals and errors come from the kernel
    // call unchanged.
    const int n = ::select(nfds, &realRead, writeFds, &realExcept, timeout);
    if (n < 0) {
        return n;
    }
    int ready = 0;
    if (readFds != nullptr) {
        FD_ZERO(readFds);
    }
    if (exceptFds != nullptr) {
        FD_ZERO(exceptFds);
    }
    // A simulated descriptor in the exception set counts as exceptional exactly when its eventfd
    // is readable; each set is reported only where the caller asked for it.
    for (int fd = 0; fd < nfds; ++fd) {
        const bool isSimulated = std::find(simulated.begin(), simulated.end(), fd) != simulated.end();
        const bool readable = FD_ISSET(fd, &realRead);
        const bool exceptional = isSimulated ? readable : FD_ISSET(fd, &realExcept) != 0;
        if (readable && FD_ISSET(fd, &askedRead)) {
            FD_SET(fd, readFds);
            ++ready;
        }
        if (exceptional && FD_ISSET(fd, &askedExcept)) {
            FD_SET(fd, exceptFds);
            ++ready;
        }
        // The kernel has already rewritten writeFds in place, so each descriptor still set there
        // adds one to the count, as select itself would.
        if (writeFds != nullptr && FD_ISSET(fd, writeFds)) {
            ++ready;
        }
    }
    return ready;
}

// Only the register page device maps, and address, protection and flags are ignored; each
// page-aligned offset gets one buffer, returned again on every map of it. Offset 0x2000 with
// length 16 returns that buffer; offset 0x2004 fails with EINVAL.
void* simMmap(void* /*addr*/, size_t length, int /*prot*/, int /*flags*/, int fd, off_t offset)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Descriptor* d = find(s, fd);
    if (d == nullptr || d->device != PF_DEVICE_MEM) {
        errno = EBADF;
        return MAP_FAILED;
    }
    // failMap wins over the argument checks and sets ENOMEM.
    if (s.failMap || offset < 0 || offset % kPageSize != 0 || length == 0 || length > kPageSize) {
        errno = s.failMap ? ENOMEM : EINVAL;
        return MAP_FAILED;
    }
    auto& page = s.pages[static_cast<uint64_t>(offset)];
    if (!page) {
        page = std::make_unique<uint8_t[]>(kPageSize);
    }
    return page.get();
}

// Entries follow the field order of PfDeviceBackend.
constexpr PfDeviceBackend kSimulated = {simOpen, simClose, simFcntl, simIoctl, simRead, simSelect, simMmap};

// Gives the address of physical inside its page's buffer, creating the page on demand: 0x1F000104
// lands at byte 0x104 of page 0x1F000000, the same buffer simMmap returns for offset 0x1F000000.
uint8_t* registerAt(State& s, uint32_t physical)
{
    const uint64_t base = physical & ~static_cast<uint64_t>(kPageSize - 1);
    auto& page = s.pages[base];
    if (!page) {
        page = std::make_unique<uint8_t[]>(kPageSize);
    }
    return page.get() + (physical - base);
}

} // namespace

// Needs s.mutex held by the caller; every descriptor of the device is brought to the same state.
void updateReadiness(State& s, PfDeviceName device)
{
    const bool on = pending(s, device);
    for (const auto& [fd, d] : s.descriptors) {
        if (d.device != device) {
            continue;
        }
        uint64_t value = 0;
        // Drain, then raise again when something is pending: the eventfd
        // counter then says exactly "pending or not".
        while (::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
        }
        if (on) {
            value = 1;
            (void)!::write(fd, &value, sizeof value);
        }
    }
}

} // namespace pfdevsim

using namespace pfdevsim;

// Paths are read from the settings now, so a later change to them has no effect until the next
// install; the reset happens under the lock and the backend switch after it.
void pfDevSimInstall()
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (size_t i = 0; i < s.paths.size(); ++i) {
            s.paths[i] = pfDevicePath(static_cast<PfDeviceName>(i));
            s.present[i] = true;
        }
        s.slicCalls.clear();
        s.slicFailures.clear();
        s.slicLines = {};
        s.slicBatches.clear();
        s.mmpCommands.clear();
        s.mmpResults.clear();
        s.mmpResultsLeft.clear();
        s.mmpIoctlFailures.clear();
        s.mmpFailIn.clear();
        s.mmpReplies.clear();
        s.mmpPlayback.clear();
        s.mmpEvents.clear();
        s.mmpEventsTaken = 0;
        s.mmpTakenAtWait = 0;
        s.mmpModel = MmpModel{};
        // Pages are zeroed instead of freed so that pointers from earlier maps stay valid.
        for (auto& [base, page] : s.pages) {
            std::memset(page.get(), 0, kPageSize);
        }
        s.failMap = false;
        // Clears readiness left on descriptors opened before the reset, since the queues are now
        // empty.
        updateReadiness(s, PF_DEVICE_SLIC);
        updateReadiness(s, PF_DEVICE_MMP_EVENT);
    }
    pfDevSetBackend(&kSimulated);
}

void pfDevSimUninstall() { pfDevSetBackend(nullptr); }

// Checked only at open; descriptors already open stay usable.
void pfDevSimSetPresent(PfDeviceName device, bool present)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.present[device] = present;
}

int pfDevSimOpenCount(PfDeviceName device)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int n = 0;
    for (const auto& [fd, d] : s.descriptors) {
        n += d.device == device ? 1 : 0;
    }
    return n;
}

// With several descriptors of the device open, the flags of the last one visited are returned; -1
// when none is open.
int pfDevSimFlags(PfDeviceName device)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int flags = -1;
    for (const auto& [fd, d] : s.descriptors) {
        if (d.device == device) {
            flags = d.flags;
        }
    }
    return flags;
}

// Writes into the same page buffer the mapped register device sees.
void pfSimMemWrite32(uint32_t physical, uint32_t value)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    pfStoreU32(registerAt(s, physical), value);
}

uint32_t pfSimMemRead32(uint32_t physical)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return pfLoadU32(registerAt(s, physical));
}

void pfSimMemFailMap(bool fail)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failMap = fail;
}
