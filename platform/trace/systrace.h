#ifndef ZN_PLATFORM_TRACE_SYSTRACE_H
#define ZN_PLATFORM_TRACE_SYSTRACE_H

#include <cstddef>
#include <string>

// The platform trace: sys_log(module, level, flags, source, line, function,
// format, ...) appends one line per call to "trace.log" in the state folder
// (created 0600):
//
//   <module> <level> <flags> <source>:<line> <function>: <text>
//
// Line ends inside the text become spaces and trailing ones are dropped, so
// every call is exactly one line. A trace that cannot be written is dropped;
// the result is 0, or -1 when nothing was written.
//
// The file never grows past its bound: a line that would pass it first moves
// the file to "trace.log.1" (replacing the older one) and starts a new one,
// as a log on a unit with little flash must.
int sys_log(int module, int level, int flags, const char* source, int line, const char* function,
            const char* format, ...) __attribute__((format(printf, 7, 8)));

// The lines traced on this thread while a batch lives are gathered and
// written together when it ends (in order, and before it when they would not
// fit), so a request that traces a few lines costs one write. A batch inside
// another is part of the outer one.
class SysTraceBatch {
public:
    SysTraceBatch();
    ~SysTraceBatch();
    SysTraceBatch(const SysTraceBatch&) = delete;
    SysTraceBatch& operator=(const SysTraceBatch&) = delete;

private:
    bool outer_;
};

// Where the lines go: the state folder's "trace.log".
std::string sysTracePath();

// The bound: PLATFORM_TRACE_MAX_BYTES when it is a number of at least
// SYS_TRACE_MIN_BYTES (room for the longest line), else 1 MiB.
constexpr size_t SYS_TRACE_DEFAULT_MAX_BYTES = 1u << 20;
constexpr size_t SYS_TRACE_MIN_BYTES = 8192;
size_t sysTraceMaxBytes();

#endif
