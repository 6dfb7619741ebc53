#ifndef ZN_CORE_KERNEL_ZNNETLOG_H
#define ZN_CORE_KERNEL_ZNNETLOG_H

#include <cstdint>

#include "core/kernel/znlog.h"

// Log output of the host, socket and transport operations: printf-style
// lines on the default log, formatted only when the log takes the event.
void znNetLogf(uint32_t event, const char* format, ...) __attribute__((format(printf, 2, 3)));

// name + "=" + the number in base 10, on the default log.
void znNetLogInt(uint32_t event, const char* name, int32_t value);

// The ENTER/LEAVE trace of an operation whose LEAVE text can differ from its
// ENTER text (chosen on the way out).
class ZnNetTrace {
public:
    explicit ZnNetTrace(const char* enter, const char* leave);
    ~ZnNetTrace();
    ZnNetTrace(const ZnNetTrace&) = delete;
    ZnNetTrace& operator=(const ZnNetTrace&) = delete;
    void leaveAs(const char* text) { leave_ = text; }

private:
    const char* leave_;
};

#endif
