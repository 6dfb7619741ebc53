#include "platform/trace/systrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/common/pfdir.h"

namespace {

constexpr size_t TEXT_MAX = 4096;

}  // namespace

std::string sysTracePath()
{
    return pfStateDir() + "/trace.log";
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
    if (!pfPrivateDirReady(dir)) {
        return -1;
    }
    int fd = open((dir + "/trace.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // One write per line: lines of concurrent writers never interleave.
    ssize_t written = write(fd, record.data(), record.size());
    close(fd);
    return written == static_cast<ssize_t>(record.size()) ? 0 : -1;
}
