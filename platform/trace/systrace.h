#ifndef ZN_PLATFORM_TRACE_SYSTRACE_H
#define ZN_PLATFORM_TRACE_SYSTRACE_H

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
int sys_log(int module, int level, int flags, const char* source, int line, const char* function,
            const char* format, ...) __attribute__((format(printf, 7, 8)));

// Where the lines go: the state folder's "trace.log".
std::string sysTracePath();

#endif
