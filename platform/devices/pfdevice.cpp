/*
 * Routes each device system call (open, close, fcntl, ioctl, read, select, mmap) through a
 * swappable function table, which starts out pointing at the real system calls. The table pointer
 * is atomic and published with release/acquire ordering. It also maps addresses to 32-bit tokens.
 * When pointers fit in 32 bits, the token is simply the address. Otherwise a mutex-guarded table
 * of 64 slots stores each address and length, and the token returned refers to a slot. Token 0
 * always means no address.
 */
#include "platform/devices/pfdevice.h"

#include <array>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// O_CLOEXEC is always added, so device descriptors are not inherited across exec.
int realOpen(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int realClose(int fd) { return ::close(fd); }
int realFcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }
int realIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
ssize_t realRead(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }

int realSelect(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout)
{
    return ::select(nfds, readFds, writeFds, exceptFds, timeout);
}

void* realMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}

constexpr PfDeviceBackend kReal = {realOpen, realClose, realFcntl, realIoctl, realRead, realSelect, realMmap};

std::atomic<const PfDeviceBackend*> gBackend{&kReal};

const PfDeviceBackend& backend() { return *gBackend.load(std::memory_order_acquire); }

// Address tokens for a host whose addresses do not fit 32 bits: the low
// byte picks a slot, the rest is a use counter so a stale token resolves to
// nothing.
struct TokenSlot {
    // The address whose token occupies this slot. A null address means the slot is free.
    const void* address = nullptr;
    // The length registered with the address. Resolve refuses requests for a longer range.
    size_t length = 0;
    // The token handed out for this slot. 0 marks the slot as free.
    uint32_t token = 0;
};

constexpr size_t kTokenSlots = 64;
std::mutex gTokenMutex;
std::array<TokenSlot, kTokenSlots> gTokens;
// A 24-bit issue counter that skips 0, so a slot token is never 0.
uint32_t gTokenUses = 0;

constexpr bool kAddressesFit = sizeof(void*) <= sizeof(uint32_t);

} // namespace

int pfDevOpen(const char* path, int flags) { return backend().open(path, flags); }
int pfDevClose(int fd) { return backend().close(fd); }
int pfDevFcntl(int fd, int cmd, int arg) { return backend().fcntl(fd, cmd, arg); }
int pfDevIoctl(int fd, unsigned long request, void* arg) { return backend().ioctl(fd, request, arg); }
ssize_t pfDevRead(int fd, void* buf, size_t count) { return backend().read(fd, buf, count); }

int pfDevSelect(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout)
{
    return backend().select(nfds, readFds, writeFds, exceptFds, timeout);
}

void* pfDevMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return backend().mmap(addr, length, prot, flags, fd, offset);
}

const PfDeviceBackend* pfDevRealBackend() { return &kReal; }

void pfDevSetBackend(const PfDeviceBackend* backend)
{
    // Passing null restores the real system calls.
    gBackend.store(backend != nullptr ? backend : &kReal, std::memory_order_release);
}

uint32_t pfDevAddressToken(const void* address, size_t length)
{
    if (address == nullptr) {
        return 0;
    }
    // When pointers fit in 32 bits, the address itself is the token, and length is not recorded.
    if constexpr (kAddressesFit) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    }
    std::lock_guard<std::mutex> lock(gTokenMutex);
    for (size_t i = 0; i < kTokenSlots; ++i) {
        TokenSlot& slot = gTokens[i];
        if (slot.token == 0) {
            gTokenUses = (gTokenUses + 1) & 0x00FFFFFFu;
            if (gTokenUses == 0) {
                gTokenUses = 1;
            }
            // The counter takes the upper 24 bits and the slot index the low byte. The first token
            // issued, in slot 0, is 0x100, and the next, in slot 1, is 0x201.
            slot = {address, length, (gTokenUses << 8) | static_cast<uint32_t>(i)};
            return slot.token;
        }
    }
    // Once all 64 slots are in use, the result is 0, the same as for a null address.
    return 0;
}

void pfDevAddressRelease(uint32_t token)
{
    if constexpr (kAddressesFit) {
        return;
    }
    if (token == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(gTokenMutex);
    // An index of 64 or more is one no slot ever issued.
    if ((token & 0xFFu) >= kTokenSlots) {
        return;
    }
    TokenSlot& slot = gTokens[token & 0xFFu];
    // Only an exact match frees the slot. An older token that once used the same slot carries a
    // different counter and leaves the current holder in place.
    if (slot.token == token) {
        slot = {};
    }
}

void* pfDevAddressResolve(uint32_t token, size_t length)
{
    if (token == 0) {
        return nullptr;
    }
    if constexpr (kAddressesFit) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(token));
    }
    std::lock_guard<std::mutex> lock(gTokenMutex);
    if ((token & 0xFFu) >= kTokenSlots) {
        return nullptr;
    }
    const TokenSlot& slot = gTokens[token & 0xFFu];
    // A stale token, or a request longer than the registered length, resolves to null.
    if (slot.token != token || slot.length < length) {
        return nullptr;
    }
    return const_cast<void*>(slot.address);
}
