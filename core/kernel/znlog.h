#ifndef ZN_CORE_KERNEL_ZNLOG_H
#define ZN_CORE_KERNEL_ZNLOG_H

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/kernel/znclock.h"
#include "core/kernel/znmutex.h"
#include "core/util/znptrvector.h"

// The toolkit's event log: a filter mask, an ordered set of listeners and a
// recursive mutex. A text logged under an event bit that passes the mask is
// stamped with the wall-clock time and the thread's name into one record and
// handed to every listener whose mask takes the bit. The log's mutex is the
// innermost lock of the process: listeners print under it.

enum : uint32_t {
    ZN_LOG_FATAL = 1,
    ZN_LOG_ERROR = 2,
    ZN_LOG_WARNING = 4,
    ZN_LOG_SEND = 8,
    ZN_LOG_RECEIVE = 16,
    ZN_LOG_INFO = 32,
    ZN_LOG_DEBUG = 64,
    ZN_LOG_ENTER = 128,
    ZN_LOG_LEAVE = 256,
    ZN_LOG_INFO1 = 512,
    ZN_LOG_INFO2 = 1024,
    ZN_LOG_INFO3 = 2048,
    ZN_LOG_INFO4 = 4096,
};

struct ZnLogRecord {
    ZnTime time;
    char threadName[32];
    uint32_t mask;
    const char* text;
};

typedef void (*ZnLogPrintFn)(const ZnLogRecord* record, void* data);

// Owned by the caller, who keeps it alive while it is registered.
struct ZnLogListener {
    uint32_t mask;
    ZnLogPrintFn print;
    void* data;
};

struct ZnLog {
    ZnMutex mutex;
    // Read without the lock by every logging thread.
    std::atomic<uint32_t> mask;
    // ZnLogListener pointers in the order they were added; not owned.
    _ZnVectorZnVoidPtr listeners;
    // The listener count, for the unlocked test of an empty log.
    std::atomic<uint32_t> listenerCount;
};

ZnLog* znLogConstruct(ZnLog* log);
void znLogDestruct(ZnLog* log);
// Returns the previous mask.
uint32_t znLogSetMask(ZnLog* log, uint32_t mask);
void znLogAddListener(ZnLog* log, ZnLogListener* listener);
// Removes every entry of that listener.
void znLogRemoveListener(ZnLog* log, ZnLogListener* listener);
void znLogPrint(ZnLog* log, uint32_t event, const char* text);
// Logs name=value; name, "=", value and the terminator must fit 128 bytes.
void znLogStr_(ZnLog* log, uint32_t event, const char* name, const char* value);
// Logs name=number in the base (2 to 36); a longer text than 63 bytes is cut.
void znLogInt_(ZnLog* log, uint32_t event, const char* name, int32_t number, int base);

// The level name of a record's mask ("FATAL" ... "INFO4", "UNKNOWN").
const char* znLogLevelName(uint32_t mask);
// "%b %d %Y %H:%M:%S." in UTC, then the milliseconds as three digits.
void znLogTimeText(const ZnTime* time, char* buffer, uint32_t size);

ZnLogListener* znLogListenerConstruct(ZnLogListener* listener, uint32_t mask, ZnLogPrintFn print, void* data);
// Prints "%s|%s|%s|%s\n" (time, thread, level, text) to the stream, standard
// error when it is NULL, and flushes it.
ZnLogListener* znLogStreamListenerConstruct(ZnLogListener* listener, uint32_t mask, FILE* stream);
void znLogStreamPrint(const ZnLogRecord* record, void* stream);

// A listener that writes into two files, prefix + "1.txt" and prefix + "2.txt",
// switching to the other one, emptied, after linesPerFile lines (0: never). A
// file that cannot be opened (missing folder, a symbolic link in its place)
// silences it for good. The caller adds the embedded listener to the log.
struct ZnLogFileListener {
    FILE* stream;
    uint32_t lines;
    uint32_t index;
    uint32_t enabled;
    char prefix[128];
    uint32_t linesPerFile;
    ZnLogListener listener;
};

// A prefix of 128 characters or more leaves the listener silenced.
ZnLogFileListener* znLogFileListenerConstruct(ZnLogFileListener* state, uint32_t mask, const char* prefix,
                                              uint32_t linesPerFile);
// Closes the open file, if any.
void znLogFileListenerDestruct(ZnLogFileListener* state);
// A print function over the files "zn1.txt" and "zn2.txt" of the working
// directory, with one rotation state per process; its data word is the number
// of lines per file.
void znLogFixedFilesPrint(const ZnLogRecord* record, void* linesPerFile);

// The process-wide log that the toolkit, the stack and the gateway log into;
// NULL while the toolkit is not started. Core start-up sets it.
ZnLog* znLogDefault();
void znLogSetDefault(ZnLog* log);

// Logs ENTER with the operation's name on the default log, and LEAVE when the
// operation returns.
class ZnLogTrace {
public:
    explicit ZnLogTrace(const char* name);
    ~ZnLogTrace();
    ZnLogTrace(const ZnLogTrace&) = delete;
    ZnLogTrace& operator=(const ZnLogTrace&) = delete;

private:
    const char* name_;
};

#endif
