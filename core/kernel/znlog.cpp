/*
 * Implements the log. The mask and listenerCount atomics let znLogPrint return without the mutex
 * when nothing would print, while the listener list is only edited and walked under the mutex.
 * Each print builds its record once, on the first listener that takes the event. The default log
 * is a process-wide atomic pointer, and ZnLogTrace prints through it.
 */
#include "core/kernel/znlog.h"

#include <cstring>

#include "core/kernel/znthread.h"
#include "core/util/znstrutil.h"
#include "core/znassert.h"

namespace {

std::atomic<ZnLog*> defaultLog{nullptr};

} // namespace

ZnLog* znLogConstruct(ZnLog* log)
{
    znMutexConstruct(&log->mutex);
    log->mask.store(0xFFFFFFFFu, std::memory_order_relaxed);
    _ZnVectorZnVoidPtrConstruct(&log->listeners, &znDefaultAlloc);
    log->listenerCount.store(0, std::memory_order_relaxed);
    return log;
}

void znLogDestruct(ZnLog* log)
{
    pthread_mutex_destroy(&log->mutex);
    _ZnVectorZnVoidPtrDestruct(&log->listeners);
    // The list is rebuilt empty and the count is zeroed, so a later print on this log returns at
    // the unlocked test.
    _ZnVectorZnVoidPtrConstruct(&log->listeners, &znDefaultAlloc);
    log->listenerCount.store(0, std::memory_order_relaxed);
}

uint32_t znLogSetMask(ZnLog* log, uint32_t mask)
{
    return log->mask.exchange(mask, std::memory_order_relaxed);
}

void znLogAddListener(ZnLog* log, ZnLogListener* listener)
{
    ZnMutexLock lock(&log->mutex);
    if (*znPtrVectorPushBack(&log->listeners, listener) == listener) {
        // The count is refreshed only when the slot returned by the push holds the listener.
        log->listenerCount.store(log->listeners.size, std::memory_order_relaxed);
    }
}

void znLogRemoveListener(ZnLog* log, ZnLogListener* listener)
{
    ZnMutexLock lock(&log->mutex);
    void** it = log->listeners.data;
    while (it != log->listeners.data + log->listeners.size) {
        // The erase returns the position of the next entry, so the walk does not advance after an
        // erase; every duplicate entry is removed.
        it = *it == listener ? _ZnVectorZnVoidPtrErase(&log->listeners, it) : it + 1;
    }
    log->listenerCount.store(log->listeners.size, std::memory_order_relaxed);
}

void znLogPrint(ZnLog* log, uint32_t event, const char* text)
{
    if ((log->mask.load(std::memory_order_relaxed) & event) == 0 ||
        log->listenerCount.load(std::memory_order_relaxed) == 0) {
        return;
    }
    ZnMutexLock lock(&log->mutex);
    ZnLogRecord record;
    bool built = false;
    // A listener may log, and so add or remove listeners, while it prints:
    // walk by index over the current list.
    for (uint32_t i = 0; i < log->listeners.size; ++i) {
        auto* listener = static_cast<ZnLogListener*>(log->listeners.data[i]);
        if ((listener->mask & event) == 0) {
            continue;
        }
        if (!built) {
            // The time, thread name and text are gathered only for the first listener that takes
            // the event, and all listeners share that one record.
            znClockGet(&record.time);
            std::strcpy(record.threadName, znThreadName(znThreadCurrent()));
            record.mask = event;
            record.text = text;
            built = true;
        }
        listener->print(&record, listener->data);
    }
}

void znLogStr_(ZnLog* log, uint32_t event, const char* name, const char* value)
{
    const size_t nameLength = std::strlen(name);
    const size_t valueLength = std::strlen(value);
    // Worked case: name "a" and value "bc" make "a=bc", which is 4 bytes plus the terminator.
    ZN_ASSERT_TEXT(nameLength + valueLength + 1 < 128, "(strlen(name) + strlen(value) + 1) < 128", "znLogStr_");
    char text[128];
    std::memcpy(text, name, nameLength);
    text[nameLength] = '=';
    std::memcpy(text + nameLength + 1, value, valueLength + 1);
    znLogPrint(log, event, text);
}

void znLogInt_(ZnLog* log, uint32_t event, const char* name, int32_t number, int base)
{
    ZN_ASSERT(base >= 2 && base <= 36);
    // 34 bytes hold a sign, the 32 binary digits of an int32 and a terminator.
    char digits[34];
    znItoa(number, digits, base);
    char text[64];
    std::snprintf(text, sizeof text, "%s=%s", name, digits);
    znLogPrint(log, event, text);
}

ZnLog* znLogDefault()
{
    // Acquire pairs with the release in znLogSetDefault, so a log constructed before it was
    // published is seen complete.
    return defaultLog.load(std::memory_order_acquire);
}

void znLogSetDefault(ZnLog* log)
{
    defaultLog.store(log, std::memory_order_release);
}

ZnLogTrace::ZnLogTrace(const char* name) : name_(name)
{
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_ENTER, name_);
    }
}

ZnLogTrace::~ZnLogTrace()
{
    // The default log is read again here, so a log set or cleared during the operation decides
    // whether LEAVE is printed.
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_LEAVE, name_);
    }
}
