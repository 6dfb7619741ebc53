// The key of the H.248 authentication header. No key is built in: it comes
// from a key file that only its owner (root or this program's user) may
// read, and it is never written to any log.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/log/velcor_log.h"

namespace {

constexpr size_t kKeyMax = 64;

// The first line of the file when it is a private regular file of root or
// of this user and holds 1 to 64 printable characters without blanks.
bool readKey(const char* path, char* key)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    char buffer[kKeyMax + 2] = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 &&
              (st.st_uid == 0 || st.st_uid == geteuid());
    const ssize_t n = ok ? read(fd, buffer, sizeof buffer - 1) : -1;
    close(fd);
    if (n <= 0) {
        return false;
    }
    size_t length = 0;
    while (length < static_cast<size_t>(n) && buffer[length] != '\n' && buffer[length] != '\r') {
        const unsigned char c = static_cast<unsigned char>(buffer[length]);
        if (c <= ' ' || c > '~') {
            return false;
        }
        ++length;
    }
    if (length == 0 || length > kKeyMax) {
        return false;
    }
    std::memcpy(key, buffer, length);
    key[length] = '\0';
    return true;
}

} // namespace

const char* getKey(uint32_t, uint32_t flag, uint32_t)
{
    // Each caller's own copy, read afresh so a changed key file takes effect.
    thread_local char key[kKeyMax + 1];
    if (flag == 0) {
        VELCOR_LOG_DEBUG("no key asked for");
        return nullptr;
    }
    const char* path = std::getenv("TAVRIN_KEY_FILE");
    return readKey(path != nullptr ? path : TAVGW_KEY_FILE, key) ? key : nullptr;
}
