#include "platform/mipc/mipc.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/common/pfdir.h"
#include "platform/mipc/mipcdiscard.h"
#include "platform/mipc/mipcendpoint.h"
#include "platform/mipc/mipcreply.h"
#include "platform/mipc/mipcrequest.h"
#include "platform/mipc/mipcwire.h"
#include "platform/pfbytes.h"

namespace {

// Sender record: bytes 0-3 the ticket of the request's reply channel in the
// reply table (0: it brought none), bytes 4-7 its sequence number, the rest
// zero.
constexpr size_t SENDER_TICKET_OFFSET = 0;
constexpr size_t SENDER_SEQ_OFFSET = 4;

// How often an idle endpoint looks at its files.
constexpr int CHECK_INTERVAL_MS = 2000;

// A file as the endpoint made or locked it: its device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
};

struct Endpoint {
    int fd = -1;
    int lockFd = -1;
    std::string name;
    FileId socketFile;
    FileId lockFile;
    bool yielded = false;
};

Endpoint endpoint;
// Why the last mipc_init failed.
std::string initError;

FileId fileIdOf(const struct stat& st)
{
    return FileId{st.st_dev, st.st_ino, true};
}

bool sameFile(const FileId& id, const struct stat& st)
{
    return id.known && id.dev == st.st_dev && id.ino == st.st_ino;
}

std::string lockPathOf(const std::string& name)
{
    return mipcRuntimeDir() + "/" + name + ".lock";
}

int openSocket(const char* name)
{
    sockaddr_un address;
    socklen_t length;
    if (!mipcEndpointAddress(name, &address, &length)) {
        return -1;
    }
    // A socket file of another live holder is never taken over; our own
    // (a lost descriptor) or a dead process's leftover is.
    struct stat st;
    if (lstat(address.sun_path, &st) == 0 && !sameFile(endpoint.socketFile, st) && mipcEndpointLive(address, length)) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Credentials asked for before the name exists: a request that arrives
    // between the bind and the option would come without them and be
    // dropped, and a client that found the name would wait in vain.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    // The bind makes the file 0600 (less the umask): it is never open to
    // others in the moment before the chmod that makes it exactly that.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || chmod(address.sun_path, 0600) != 0 ||
        lstat(address.sun_path, &st) != 0) {
        close(fd);
        return -1;
    }
    endpoint.socketFile = fileIdOf(st);
    return fd;
}

// The lock file says the endpoint is live: it is held for the process's
// life. Returns the locked descriptor, or -1 when another holder has it.
int takeLock(const std::string& path)
{
    int lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        return -1;
    }
    struct stat st;
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0 || fstat(lockFd, &st) != 0) {
        close(lockFd);
        return -1;
    }
    endpoint.lockFile = fileIdOf(st);
    return lockFd;
}

// An idle endpoint makes sure its files are still its own: someone may
// have removed the socket file (the endpoint would be deaf for good) or the
// lock file (a second instance could take the name).
void checkFiles()
{
    const std::string lockPath = lockPathOf(endpoint.name);
    struct stat st;
    if (lstat(lockPath.c_str(), &st) != 0 || !sameFile(endpoint.lockFile, st)) {
        int lockFd = takeLock(lockPath);
        if (lockFd < 0) {
            if (!endpoint.yielded) {
                std::fprintf(stderr, "mipc: endpoint \"%s\" is held by another process\n", endpoint.name.c_str());
                endpoint.yielded = true;
            }
            return;
        }
        close(endpoint.lockFd);
        endpoint.lockFd = lockFd;
    }
    endpoint.yielded = false;
    sockaddr_un address;
    socklen_t length;
    if (!mipcEndpointAddress(endpoint.name.c_str(), &address, &length)) {
        return;
    }
    if ((lstat(address.sun_path, &st) != 0 || !sameFile(endpoint.socketFile, st)) && mipcEndpointReopen() == 0) {
        std::fprintf(stderr, "mipc: socket file of endpoint \"%s\" was gone or replaced: bound again\n",
                     endpoint.name.c_str());
    }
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
    // Requests still queued on the old socket may hold descriptors.
    if (endpoint.fd >= 0) {
        mipcDiscard({endpoint.fd});
    }
    endpoint.fd = fd;
    return 0;
}

const char* mipc_init_error()
{
    return initError.c_str();
}

int mipc_init(const char* name, int, int)
{
    initError.clear();
    if (!endpoint.name.empty()) {
        initError = "this process already has the endpoint \"" + endpoint.name + "\"";
        return -1;
    }
    if (!mipcNameValid(name)) {
        initError = "invalid endpoint name";
        return -1;
    }
    std::string dir = mipcRuntimeDir();
    errno = 0;
    if (!pfPrivateDirReady(dir)) {
        initError = "runtime folder " + dir + " unusable: " +
                    (errno != 0 && errno != EEXIST ? std::strerror(errno)
                                                   : "not a folder of this user closed to everyone else (mode 0700)");
        return -1;
    }
    const std::string lockPath = lockPathOf(name);
    int lockFd = takeLock(lockPath);
    if (lockFd < 0) {
        initError = errno == EWOULDBLOCK ? "endpoint \"" + std::string(name) + "\" is held by another process (" +
                                               lockPath + " is locked)"
                                         : "cannot lock " + lockPath + ": " + std::strerror(errno);
        return -1;
    }
    // Made before the socket, which clients find once it exists.
    mipcDiscardStart();
    errno = 0;
    int fd = openSocket(name);
    if (fd < 0) {
        initError = "cannot make the socket of endpoint \"" + std::string(name) + "\" in " + dir + ": " +
                    (errno != 0 ? std::strerror(errno) : "a live socket is in its place");
        close(lockFd);
        endpoint.lockFile = FileId{};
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
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) +
                                      CMSG_SPACE(MIPC_DESCRIPTORS_MAX * sizeof(int))];
        msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Sockets left parked by earlier discards are emptied a share at a
        // time between requests, and without waiting when none comes; while
        // many wait, no request is taken.
        const bool parked = mipcDiscardParked();
        if (parked && mipcDiscardParkedCount() > PARKED_MAX) {
            continue;
        }
        pollfd wait = {endpoint.fd, POLLIN, 0};
        const int ready = poll(&wait, 1, parked ? 0 : CHECK_INTERVAL_MS);
        if (ready == 0) {
            checkFiles();
            continue;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        ssize_t got = recvmsg(endpoint.fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Only root and the endpoint's own user may talk to it. A request
        // that brings no reply channel is still served: one that wants no
        // answer needs none, and the answer of any other fails.
        int channel = -1;
        MipcHead frame;
        const bool usable = mipcRequestAdmitted(message, &channel) && static_cast<size_t>(got) >= MIPC_HEAD_SIZE &&
                            mipcHeadLoad(head, MipcFrameKind::Request, &frame);
        if (!usable) {
            if (channel >= 0) {
                close(channel);
            }
            std::memset(buffer, 0, size);
            continue;
        }
        uint32_t payload = static_cast<uint32_t>(got - MIPC_HEAD_SIZE);
        // Handlers read requests at fixed offsets: nothing of an earlier,
        // longer request may show through past this one's end.
        std::memset(static_cast<uint8_t*>(buffer) + payload, 0, size - payload);
        std::memset(sender->opaque, 0, sizeof sender->opaque);
        pfStoreU32(sender->opaque + SENDER_TICKET_OFFSET, mipcReplyKeep(channel));
        pfStoreU32(sender->opaque + SENDER_SEQ_OFFSET, frame.seq);
        *id = frame.id;
        return static_cast<int>(payload);
    }
}

int mipc_response_msg(const mipc_sender* sender, int32_t id, const void* reply, uint32_t len)
{
    if (len > MIPC_MAX_PAYLOAD || (reply == nullptr && len != 0)) {
        return -1;
    }
    const int channel = mipcReplyTake(pfLoadU32(sender->opaque + SENDER_TICKET_OFFSET));
    if (channel < 0) {
        return -1;
    }
    uint8_t head[MIPC_HEAD_SIZE];
    mipcHeadStore(head, MipcFrameKind::Reply, {id, pfLoadU32(sender->opaque + SENDER_SEQ_OFFSET)});
    iovec parts[2] = {{head, sizeof head}, {const_cast<void*>(reply), len}};
    msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // A full channel is its client's own: its reply is dropped, never waited for.
    ssize_t sent;
    do {
        sent = sendmsg(channel, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    const int error = errno;
    // Emptied and shut for reading when its request was admitted.
    close(channel);
    if (sent < 0) {
        errno = error;
        return -1;
    }
    return 0;
}
