/*
 * Builds one log line per call in a fixed-size stack buffer and hands it to the current sink. The
 * line starts with a prefix chosen bit by bit from the prefix mask (level name, weekday, date,
 * time, milliseconds, right-aligned tag), followed by the formatted text and the line ends. A
 * re-entry guard keeps a sink that logs from looping. Once velcor_log_init has created the thread
 * key, the guard marks the writing thread; before that, or after velcor_log_key_delete, it zeroes
 * the level while writing. A second road skips the time prefix and the guard and passes text to
 * the toolkit log, keyed by velcor_log_msg_level.
 */
#include "gateway/log/velcor_log.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "core/kernel/znlog.h"

namespace {

// The log settings, usable from program load. Plain words in the design;
// atomics here so that concurrent loggers are well defined.
struct VelcorLogSettings {
    // A message passes when its level is at most this value; the default 6 lets every named level
    // through.
    std::atomic<int32_t> level{6};
    std::atomic<bool> hasKey{false};
    pthread_key_t key{};
    std::atomic<velcor_log_sink> sink{velcor_log_console_sink};
    std::atomic<uint32_t> prefixMask{0x2f0};
};

VelcorLogSettings settings;

// Each name is exactly six characters, the width writeTimePieces copies.
constexpr const char* levelNames[7] = {"FATAL:", "ERROR:", " WARN:", " INFO:", "DEBUG:", "TRACE:", "DETRC:"};
constexpr const char* weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Toolkit event bit of each message level of the ordinary road.
constexpr uint32_t toolkitBits[13] = {ZN_LOG_FATAL,  ZN_LOG_ERROR, ZN_LOG_WARNING, ZN_LOG_SEND,  ZN_LOG_RECEIVE,
                                      ZN_LOG_INFO3,  ZN_LOG_INFO3, ZN_LOG_ENTER,   ZN_LOG_LEAVE, ZN_LOG_INFO1,
                                      ZN_LOG_INFO2,  ZN_LOG_INFO3, ZN_LOG_INFO4};

constexpr char formatError[] = "<logging error: msg too long>";
// Column width of the tag: shorter tags are padded on the left, longer ones are cut.
constexpr int tagWidth = 14;
// Prefix and text together; the last three places are kept for the line
// ends and the NUL.
constexpr int textLimit = VELCOR_LOG_LINE_SIZE - 3;

struct LineBuilder {
    // Appends without bounds checks; the prefix pieces are short and fixed in size, and the text
    // is bounded by writeTextAndEnds.
    char line[VELCOR_LOG_LINE_SIZE];
    int length = 0;

    void text(const char* piece, int size)
    {
        std::memcpy(line + length, piece, static_cast<size_t>(size));
        length += size;
    }
    void ch(char c) { line[length++] = c; }
    void number(uint32_t value, int width) { length += velcor_log_itoa_pad(value, line + length, width, '0'); }
};

void writeTimePieces(LineBuilder* b, uint32_t mask, int32_t level, const velcor_log_time* t)
{
    if (mask & VELCOR_LOG_PREFIX_LEVEL && level >= 0 && level <= 6)
        b->text(levelNames[level], 6);
    if (mask & VELCOR_LOG_PREFIX_WEEKDAY && t->weekday >= 0 && t->weekday <= 6)
        b->text(weekdayNames[t->weekday], 3);
    if (mask & VELCOR_LOG_PREFIX_YEAR) {
        b->ch(' ');
        b->number(static_cast<uint32_t>(t->year), 0);
    }
    if (mask & VELCOR_LOG_PREFIX_MONTH) {
        b->ch('-');
        // The month is zero-based, so month 0 prints as 01.
        b->number(static_cast<uint32_t>(t->month + 1), 2);
    }
    if (mask & VELCOR_LOG_PREFIX_DAY) {
        b->ch('-');
        b->number(static_cast<uint32_t>(t->day), 2);
    }
    if (mask & VELCOR_LOG_PREFIX_TIME) {
        b->ch(' ');
        b->number(static_cast<uint32_t>(t->hour), 2);
        b->ch(':');
        b->number(static_cast<uint32_t>(t->minute), 2);
        b->ch(':');
        b->number(static_cast<uint32_t>(t->second), 2);
    }
    if (mask & VELCOR_LOG_PREFIX_MSEC) {
        b->ch('.');
        b->number(static_cast<uint32_t>(t->millisecond), 3);
    }
}

void writeTagPieces(LineBuilder* b, uint32_t mask, const char* tag)
{
    if (mask & VELCOR_LOG_PREFIX_TAG) {
        const char* shown = tag != nullptr ? tag : "";
        // Example: tag "mg" gives one space, 12 pad spaces and "mg", 15 characters in all; a null
        // tag gives only spaces.
        int size = static_cast<int>(strnlen(shown, tagWidth));
        b->ch(' ');
        for (int i = size; i < tagWidth; ++i)
            b->ch(' ');
        b->text(shown, size);
    }
    // A separator space follows the prefix unless the mask is empty or holds only the LF line-end
    // bit.
    if (mask != 0 && mask != VELCOR_LOG_END_LF)
        b->ch(' ');
    if (mask & VELCOR_LOG_PREFIX_BLANK)
        b->ch(' ');
}

// Formats the text after the prefix and closes the line. Returns false when
// formatting failed (the line then carries the error text).
bool writeTextAndEnds(LineBuilder* b, uint32_t mask, const char* format, va_list args)
{
    int prefix = b->length;
    // vsnprintf returns the length the text would have had, so total can exceed the buffer even
    // though the text itself was cut to fit.
    int formatted = std::vsnprintf(b->line + prefix, static_cast<size_t>(VELCOR_LOG_LINE_SIZE - prefix), format, args);
    bool ok = formatted >= 0;
    if (!ok)
        formatted = std::snprintf(b->line + prefix, static_cast<size_t>(VELCOR_LOG_LINE_SIZE - prefix), "%s",
                                  formatError);
    int total = prefix + formatted;
    // Example with line size S: characters up to S-4 stay, S-3 gets CR and S-2 gets LF when their
    // bits are set (otherwise the text characters stay there), and S-1 is the NUL.
    if (total > textLimit) {
        if (mask & VELCOR_LOG_END_CR)
            b->line[textLimit] = '\r';
        if (mask & VELCOR_LOG_END_LF)
            b->line[textLimit + 1] = '\n';
        b->line[VELCOR_LOG_LINE_SIZE - 1] = '\0';
        b->length = VELCOR_LOG_LINE_SIZE - 1;
        return ok;
    }
    // total is at most S-3 here, so both line ends and the NUL fit.
    b->length = total;
    if (mask & VELCOR_LOG_END_CR)
        b->ch('\r');
    if (mask & VELCOR_LOG_END_LF)
        b->ch('\n');
    b->line[b->length] = '\0';
    return ok;
}

bool guardBusy()
{
    if (settings.hasKey.load())
        return pthread_getspecific(settings.key) != nullptr;
    // Without the thread key, a level of 0 marks a writer in progress on any thread.
    return settings.level.load() == 0;
}

int32_t guardEnter()
{
    int32_t remembered = settings.level.load();
    if (settings.hasKey.load())
        pthread_setspecific(settings.key, &settings);
    else
        settings.level.store(0);
    return remembered;
}

void guardLeave(int32_t remembered)
{
    if (settings.hasKey.load()) {
        pthread_setspecific(settings.key, nullptr);
        return;
    }
    int32_t zero = 0;
    // Restores the level only if it is still 0, so a level another thread set meanwhile is kept.
    if (remembered != 0)
        settings.level.compare_exchange_strong(zero, remembered);
}

}  // namespace

std::atomic<int32_t> velcor_log_msg_level{0};

// Ignores the level and length; the line already carries its own line ends.
int velcor_log_console_sink(int32_t, const char* line, int32_t)
{
    std::printf("Log Write:%s\n", line);
    return 0;
}

int velcor_log_init()
{
    // A second call keeps the existing key. If key creation fails, the level-zeroing guard stays
    // in use.
    if (settings.hasKey.load())
        return 0;
    if (pthread_key_create(&settings.key, nullptr) != 0)
        return -1;
    settings.hasKey.store(true);
    return 0;
}

void velcor_log_key_delete()
{
    // exchange lets only one caller delete the key; afterwards the guard falls back to the level.
    if (!settings.hasKey.exchange(false))
        return;
    pthread_key_delete(settings.key);
}

int32_t velcor_log_get_level() { return settings.level.load(); }
void velcor_log_set_level(int32_t level) { settings.level.store(level); }
uint32_t velcor_log_get_prefix_mask() { return settings.prefixMask.load(); }
void velcor_log_set_prefix_mask(uint32_t mask) { settings.prefixMask.store(mask); }
velcor_log_sink velcor_log_get_sink() { return settings.sink.load(); }
void velcor_log_set_sink(velcor_log_sink sink) { settings.sink.store(sink); }

int velcor_log_write(const char* tag, int32_t level, const char* format, va_list args)
{
    // Example: with level 3, FATAL to INFO (0 to 3) pass and DEBUG (4) is dropped; a dropped
    // message returns 0.
    if (level > settings.level.load() || guardBusy())
        return 0;
    int32_t remembered = guardEnter();
    velcor_log_stamp stamp{0, 0};
    velcor_log_time time{};
    velcor_log_get_time(&stamp);
    velcor_log_time_split(&stamp, &time);
    uint32_t mask = settings.prefixMask.load();
    LineBuilder b;
    writeTimePieces(&b, mask, level, &time);
    writeTagPieces(&b, mask, tag);
    if (!writeTextAndEnds(&b, mask, format, args))
        level = 1;
    // The sink runs inside the guard: a sink that logs (syslog wrappers do)
    // must not re-enter the writer without end.
    velcor_log_sink sink = settings.sink.load();
    int result = sink != nullptr ? sink(level, b.line, b.length) : 0;
    guardLeave(remembered);
    return result;
}

void velcor_log_write_toolkit(const char* tag, const char* format, va_list args)
{
    uint32_t mask = settings.prefixMask.load();
    LineBuilder b;
    writeTagPieces(&b, mask, tag);
    // The text is formatted before the level test, even for messages that are then dropped; this
    // road has no time prefix and no re-entry guard.
    writeTextAndEnds(&b, mask, format, args);
    int32_t messageLevel = velcor_log_msg_level.load();
    // The message level indexes the 13 toolkit bits, so it must lie in 0 to 12 and not above the
    // current level.
    if (messageLevel > settings.level.load() || messageLevel < 0 || messageLevel > 12)
        return;
    ZnLog* log = znLogDefault();
    if (log != nullptr)
        znLogPrint(log, toolkitBits[messageLevel], b.line);
}

void velcor_log_print(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    velcor_log_write_toolkit(tag, format, args);
    va_end(args);
}

void velcor_log_detail_print(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Always level 6, so these messages show only while the level is 6 or above.
    velcor_log_write(tag, 6, format, args);
    va_end(args);
}
