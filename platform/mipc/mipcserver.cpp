#include "platform/mipc/mipc.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/common/pfdir.h"
#include "platform/mipc/mipcendpoint.h"
#include "platform/mipc/mipcwire.h"
#include "platform/pfbytes.h"

namespace {

// Sender record: byte 0 the length of the client's abstract address, bytes
// 1-11 the address (the kernel's autobind names take 6), bytes 12-15 the
// request's sequence number.
constexpr size_t SENDER_ADDRESS_MAX = 11;
constexpr size_t SENDER_SEQ_OFFSET = 12;

struct Endpoint {
    int fd = -1;
    int lockFd = -1;
    std::string name;
};

Endpoint endpoint;

int openSocket(const char* name)
{
    sockaddr_un address;
    socklen_t length;
    if (!mipcEndpointAddress(name, &address, &length)) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int on = 1;
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || chmod(address.sun_path, 0600) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Only root and the endpoint's own user may talk to it.
bool senderAllowed(const msghdr& message)
{
    bool allowed = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&message), c)) {
        if (c->cmsg_level != SOL_SOCKET) {
            continue;
        }
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            allowed = credentials.uid == 0 || credentials.uid == geteuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            // Descriptors nobody asked for are closed, never kept.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                close(fd);
            }
            allowed = false;
        }
    }
    return allowed && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

// Only autobound (abstract) client addresses can be answered and fit the record.
bool senderAddressUsable(const sockaddr_un& address, socklen_t length)
{
    if (length <= offsetof(sockaddr_un, sun_path) || address.sun_family != AF_UNIX) {
        return false;
    }
    size_t n = length - offsetof(sockaddr_un, sun_path);
    return n <= SENDER_ADDRESS_MAX && address.sun_path[0] == '\0';
}

}  // namespace

const char* mipcEndpointName()
{
    return endpoint.name.c_str();
}

int mipcEndpointReopen()
{
    if (endpoint.name.empty() || !pfPrivateDirReady(mipcRuntimeDir())) {
        return -1;
    }
    int fd = openSocket(endpoint.name.c_str());
    if (fd < 0) {
        return -1;
    }
    if (endpoint.fd >= 0) {
        close(endpoint.fd);
    }
    endpoint.fd = fd;
    return 0;
}

int mipc_init(const char* name, int, int)
{
    if (!endpoint.name.empty() || !mipcNameValid(name)) {
        return -1;
    }
    std::string dir = mipcRuntimeDir();
    if (!pfPrivateDirReady(dir)) {
        return -1;
    }
    // The lock file says the endpoint is live: it is held for the process's
    // life, so a socket file without a holder is a dead process's leftover.
    std::string lockPath = dir + "/" + name + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        return -1;
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(lockFd);
        return -1;
    }
    int fd = openSocket(name);
    if (fd < 0) {
        close(lockFd);
        return -1;
    }
    endpoint.fd = fd;
    endpoint.lockFd = lockFd;
    endpoint.name = name;
    return 0;
}

int mipc_receive_msg(mipc_sender* sender, int32_t* id, void* buffer, uint32_t size)
{
    for (;;) {
        uint8_t head[MIPC_HEAD_SIZE];
        iovec parts[2] = {{head, sizeof head}, {buffer, size}};
        sockaddr_un from;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
        msghdr message = {};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = recvmsg(endpoint.fd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        MipcHead frame;
        bool usable = senderAllowed(message) && static_cast<size_t>(got) >= MIPC_HEAD_SIZE &&
                      mipcHeadLoad(head, &frame) && senderAddressUsable(from, message.msg_namelen);
        if (!usable) {
            std::memset(buffer, 0, size);
            continue;
        }
        uint32_t payload = static_cast<uint32_t>(got - MIPC_HEAD_SIZE);
        // Handlers read requests at fixed offsets: nothing of an earlier,
        // longer request may show through past this one's end.
        std::memset(static_cast<uint8_t*>(buffer) + payload, 0, size - payload);
        std::memset(sender->opaque, 0, sizeof sender->opaque);
        size_t addressLength = message.msg_namelen - offsetof(sockaddr_un, sun_path);
        sender->opaque[0] = static_cast<unsigned char>(addressLength);
        std::memcpy(sender->opaque + 1, from.sun_path, addressLength);
        pfStoreU32(sender->opaque + SENDER_SEQ_OFFSET, frame.seq);
        *id = frame.id;
        return static_cast<int>(payload);
    }
}

int mipc_response_msg(const mipc_sender* sender, int32_t id, const void* reply, uint32_t len)
{
    size_t addressLength = sender->opaque[0];
    if (len > MIPC_MAX_PAYLOAD || addressLength == 0 || addressLength > SENDER_ADDRESS_MAX ||
        (reply == nullptr && len != 0)) {
        return -1;
    }
    sockaddr_un to = {};
    to.sun_family = AF_UNIX;
    std::memcpy(to.sun_path, sender->opaque + 1, addressLength);
    uint8_t head[MIPC_HEAD_SIZE];
    mipcHeadStore(head, {id, pfLoadU32(sender->opaque + SENDER_SEQ_OFFSET)});
    iovec parts[2] = {{head, sizeof head}, {const_cast<void*>(reply), len}};
    msghdr message = {};
    message.msg_name = &to;
    message.msg_namelen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + addressLength);
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;) {
        if (sendmsg(endpoint.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}
