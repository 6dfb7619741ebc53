#ifndef ZN_PLATFORM_DEVICES_PFDEVICE_H
#define ZN_PLATFORM_DEVICES_PFDEVICE_H

#include <cstddef>
#include <cstdint>

#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

// Every call the voice device libraries make on a device file. The calls
// behave like their Linux namesakes (results, errno); which backend answers
// them is chosen with pfDevSetBackend.
int pfDevOpen(const char* path, int flags);
int pfDevClose(int fd);
int pfDevFcntl(int fd, int cmd, int arg);
int pfDevIoctl(int fd, unsigned long request, void* arg);
ssize_t pfDevRead(int fd, void* buf, size_t count);
int pfDevSelect(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout);
void* pfDevMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);

// One backend: a table of the calls above.
struct PfDeviceBackend {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*fcntl)(int fd, int cmd, int arg);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    ssize_t (*read)(int fd, void* buf, size_t count);
    int (*select)(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout);
    void* (*mmap)(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
};

// The Linux calls; the backend in use until another is set.
const PfDeviceBackend* pfDevRealBackend();

// Installs a backend (NULL: the real one). Set it before a library opens a
// device and keep it while descriptors from it are open.
void pfDevSetBackend(const PfDeviceBackend* backend);

// Device records carry addresses in 32-bit fields. On the 32-bit unit the
// token is the address itself; on a wider host it is a handle from a small
// table that the simulator resolves. Release the token after the call.
uint32_t pfDevAddressToken(const void* address, size_t length);
void pfDevAddressRelease(uint32_t token);

// The address behind a token when at least length bytes were registered
// with it, else NULL (for the simulated devices).
void* pfDevAddressResolve(uint32_t token, size_t length);

// RAII form of a token for the duration of one device call.
class PfDevAddress {
public:
    PfDevAddress(const void* address, size_t length) : token_(pfDevAddressToken(address, length)) {}
    ~PfDevAddress() { pfDevAddressRelease(token_); }
    PfDevAddress(const PfDevAddress&) = delete;
    PfDevAddress& operator=(const PfDevAddress&) = delete;
    uint32_t token() const { return token_; }

private:
    uint32_t token_;
};

#endif
