#include "platform/trace/systrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/pfdir.h"

namespace {

constexpr size_t HEAD_MAX = 512;
constexpr size_t TEXT_MAX = 4096;
// The longest line: its head, its text and the line end.
constexpr size_t LONGEST_LINE = HEAD_MAX - 1 + TEXT_MAX - 1 + 1;
static_assert(LONGEST_LINE <= SYS_TRACE_MIN_BYTES, "the smallest bound must hold the longest line");

// The state folder as the environment names it when the file was opened:
// the folder changes only when that text does, so a write compares texts
// instead of asking the file system.
struct StateName {
    bool set = false;
    std::string text;

    static const char* current() { return std::getenv("PLATFORM_STATE_DIR"); }
    bool same(const char* now) const { return now == nullptr ? !set : set && text == now; }
    void take(const char* now)
    {
        set = now != nullptr;
        text = now != nullptr ? now : "";
    }
};

// The file stays open between writes (a request's lines must not cost an open
// and a close). A write checks it against the descriptor alone: a file that
// was removed is created again. Whether the path still names it (another
// process sharing the state folder may have rotated it) is asked only when
// the file is about to pass its bound, which a rotated file is.
struct TraceFile {
    std::mutex lock;
    std::string path;
    StateName state;
    int fd = -1;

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
        struct stat here;
        struct stat st;
        return fd >= 0 && path == at && fstat(fd, &here) == 0 && stat(at.c_str(), &st) == 0 &&
               st.st_dev == here.st_dev && st.st_ino == here.st_ino;
    }

    bool open()
    {
        close();
        const char* name = StateName::current();
        std::string dir = pfStateDir();
        if (!pfPrivateDirReady(dir)) {
            return false;
        }
        std::string at = dir + "/trace.log";
        fd = ::open(at.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            close();
            return false;
        }
        path = at;
        state.take(name);
        return true;
    }

    // The open file's size, after reopening it when the state folder changed
    // or the file was removed; -1 when there is no file to write.
    off_t ready()
    {
        if (fd < 0 || !state.same(StateName::current())) {
            if (!open()) {
                return -1;
            }
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
            if (!open() || fstat(fd, &st) != 0) {
                return -1;
            }
        }
        return st.st_size;
    }

    // Rotation happens under an exclusive lock on the file, so that two
    // processes sharing a state folder rotate it once: the second one finds
    // the path already holding a new file and only reopens.
    bool rotate()
    {
        flock(fd, LOCK_EX);
        if (stillAt(path)) {
            std::string old = path + ".1";
            rename(path.c_str(), old.c_str());
        }
        flock(fd, LOCK_UN);
        return open();
    }

    // One write for the whole text: lines of concurrent writers never
    // interleave.
    int write(const char* text, size_t n)
    {
        std::lock_guard<std::mutex> guard(lock);
        off_t size = ready();
        if (size < 0) {
            return -1;
        }
        if (size + static_cast<off_t>(n) > static_cast<off_t>(sysTraceMaxBytes())) {
            if (!rotate()) {
                return -1;
            }
        }
        ssize_t written = ::write(fd, text, n);
        return written == static_cast<ssize_t>(n) ? 0 : -1;
    }
};

TraceFile traceFile;

// The lines of one batch, gathered on the thread that traces them. It never
// holds more than the smallest bound, so a batch always fits a file.
struct Pending {
    bool open = false;
    size_t used = 0;
    char text[SYS_TRACE_MIN_BYTES];

    void flush()
    {
        if (used > 0) {
            traceFile.write(text, used);
        }
        used = 0;
    }
};

thread_local Pending pending;

// The head of a line, written piece by piece (a general formatter cost a
// request more than the rest of its trace); cut, like snprintf, at HEAD_MAX - 1.
class Head {
public:
    explicit Head(char* out) : out_(out) {}

    Head& text(const char* s)
    {
        while (*s != '\0' && used_ < HEAD_MAX - 1) {
            out_[used_++] = *s++;
        }
        return *this;
    }
    Head& number(int value)
    {
        char digits[12];
        size_t n = 0;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            digits[n++] = '-';
        }
        while (n > 0 && used_ < HEAD_MAX - 1) {
            out_[used_++] = digits[--n];
        }
        return *this;
    }
    size_t used() const { return used_; }

private:
    char* out_;
    size_t used_ = 0;
};

// Formats one record into line: the head, then the text with its line ends
// made spaces and the trailing ones dropped, then one line end. Its length,
// or 0 when the text could not be formatted.
size_t formatLine(char* line, int module, int level, int flags, const char* source, int number,
                  const char* function, const char* format, va_list args)
{
    Head head(line);
    head.number(module).text(" ").number(level).text(" ").number(flags).text(" ");
    head.text(source != nullptr ? source : "").text(":").number(number).text(" ");
    head.text(function != nullptr ? function : "").text(": ");
    size_t at = head.used();
    int n = std::vsnprintf(line + at, TEXT_MAX, format, args);
    if (n < 0) {
        return 0;
    }
    char* body = line + at;
    size_t length = strnlen(body, static_cast<size_t>(n) < TEXT_MAX ? static_cast<size_t>(n) : TEXT_MAX - 1);
    while (length > 0 && (body[length - 1] == '\n' || body[length - 1] == '\r')) {
        --length;
    }
    for (size_t i = 0; i < length; ++i) {
        if (body[i] == '\n' || body[i] == '\r') {
            body[i] = ' ';
        }
    }
    body[length] = '\n';
    return at + length + 1;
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
    char record[LONGEST_LINE + 1];
    va_list args;
    va_start(args, format);
    size_t n = formatLine(record, module, level, flags, source, line, function, format, args);
    va_end(args);
    if (n == 0) {
        return -1;
    }
    if (!pending.open) {
        return traceFile.write(record, n);
    }
    if (pending.used + n > sizeof pending.text) {
        pending.flush();
    }
    std::memcpy(pending.text + pending.used, record, n);
    pending.used += n;
    return 0;
}

SysTraceBatch::SysTraceBatch() : outer_(pending.open)
{
    pending.open = true;
}

SysTraceBatch::~SysTraceBatch()
{
    if (!outer_) {
        pending.flush();
        pending.open = false;
    }
}
