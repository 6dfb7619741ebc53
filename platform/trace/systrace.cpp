#include "platform/trace/systrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/pfdir.h"

namespace {

constexpr size_t TEXT_MAX = 4096;

// The file stays open between lines (a trace line per request must not cost
// an open and a close); it is reopened when the state folder changes or the
// path no longer names it (rotated by another process, or removed).
struct TraceFile {
    std::mutex lock;
    std::string path;
    int fd = -1;
    off_t size = 0;
    dev_t dev = 0;
    ino_t ino = 0;

    void close()
    {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
        path.clear();
    }

    bool stillAt(const std::string& at) const
    {
        struct stat st;
        return fd >= 0 && path == at && stat(at.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
    }

    bool open(const std::string& dir)
    {
        close();
        if (!pfPrivateDirReady(dir)) {
            return false;
        }
        std::string at = dir + "/trace.log";
        fd = ::open(at.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            close();
            return false;
        }
        path = at;
        size = st.st_size;
        dev = st.st_dev;
        ino = st.st_ino;
        return true;
    }
};

TraceFile traceFile;

// Rotation happens under an exclusive lock on the file, so that two
// processes sharing a state folder rotate it once: the second one finds the
// path already holding a new file and only reopens.
void rotate(TraceFile& file, const std::string& dir)
{
    flock(file.fd, LOCK_EX);
    if (file.stillAt(file.path)) {
        std::string old = file.path + ".1";
        rename(file.path.c_str(), old.c_str());
    }
    flock(file.fd, LOCK_UN);
    file.open(dir);
}

}  // namespace

std::string sysTracePath()
{
    return pfStateDir() + "/trace.log";
}

size_t sysTraceMaxBytes()
{
    const char* text = std::getenv("PLATFORM_TRACE_MAX_BYTES");
    if (text != nullptr && *text >= '0' && *text <= '9') {
        char* end = nullptr;
        unsigned long long n = std::strtoull(text, &end, 10);
        if (*end == '\0' && n >= SYS_TRACE_MIN_BYTES) {
            return static_cast<size_t>(n);
        }
    }
    return SYS_TRACE_DEFAULT_MAX_BYTES;
}

int sys_log(int module, int level, int flags, const char* source, int line, const char* function,
            const char* format, ...)
{
    char text[TEXT_MAX];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        return -1;
    }
    std::string body(text);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        body.pop_back();
    }
    for (char& c : body) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    char head[512];
    std::snprintf(head, sizeof head, "%d %d %d %s:%d %s: ", module, level, flags, source != nullptr ? source : "",
                  line, function != nullptr ? function : "");
    std::string record = head + body + "\n";

    std::string dir = pfStateDir();
    std::lock_guard<std::mutex> guard(traceFile.lock);
    if (!traceFile.stillAt(dir + "/trace.log") && !traceFile.open(dir)) {
        return -1;
    }
    if (traceFile.size + static_cast<off_t>(record.size()) > static_cast<off_t>(sysTraceMaxBytes())) {
        rotate(traceFile, dir);
        if (traceFile.fd < 0) {
            return -1;
        }
    }
    // One write per line: lines of concurrent writers never interleave.
    ssize_t written = write(traceFile.fd, record.data(), record.size());
    if (written > 0) {
        traceFile.size += written;
    }
    return written == static_cast<ssize_t>(record.size()) ? 0 : -1;
}
