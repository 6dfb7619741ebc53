#ifndef ZN_CORE_KERNEL_ZNNETLOG_H
#define ZN_CORE_KERNEL_ZNNETLOG_H

#include <cstdint>

enum : uint32_t { ZN_LOG_ERROR = 2, ZN_LOG_WARNING = 4, ZN_LOG_INFO4 = 4096 };

// Log output of the host, socket-address and socket operations: formatted
// lines on the default log, and the ENTER/LEAVE trace of one operation.
void znNetLogf(uint32_t bit, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs name + "=" + the number in base 10.
void znNetLogInt(uint32_t bit, const char* name, int32_t value);

// Logs ENTER with its text when built and LEAVE when it goes out of scope,
// with the same text unless another was chosen on the way.
class ZnTrace {
public:
    explicit ZnTrace(const char* text);
    ~ZnTrace();
    ZnTrace(const ZnTrace&) = delete;
    ZnTrace& operator=(const ZnTrace&) = delete;
    void leaveAs(const char* text) { leave_ = text; }

private:
    const char* leave_;
};

#endif
