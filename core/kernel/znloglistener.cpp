/*
 * Writes log records as "time|thread|level|text" lines, either to a stream or to two alternating
 * files. rotatePrint reaches its rotation state through pointers, so a ZnLogFileListener's own
 * fields and the single process-wide fixedFiles state share one rotation logic. A file listener
 * runs under the log's mutex. The fixed-files print function takes its own mutex, because every
 * listener that uses it shares its state.
 */
#include "core/kernel/znlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Entry 0 stands for no level; 1-16 name the sixteen lowest event bits.
constexpr const char* levelNames[17] = {
    "",      "FATAL", "ERROR", "WARNING", "SEND",  "RECEIVE", "INFO",    "DEBUG",  "ENTER",
    "LEAVE", "INFO1", "INFO2", "INFO3",   "INFO4", "UNKNOWN", "UNKNOWN", "UNKNOWN",
};

void printLine(FILE* stream, const ZnLogRecord* record)
{
    char time[40];
    znLogTimeText(&record->time, time, sizeof time);
    std::fprintf(stream, "%s|%s|%s|%s\n", time, record->threadName, znLogLevelName(record->mask),
                 record->text != nullptr ? record->text : "");
    std::fflush(stream);
}

// Log files may sit in shared folders: never follow a link planted at the
// path, and keep the descriptor out of child programs.
FILE* openLogFile(const char* path)
{
    // Mode 0640 applies only when the file is created; an existing file is emptied.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        // Closing the descriptor when fdopen fails keeps it from leaking.
        close(fd);
    }
    return stream;
}

struct Rotation {
    FILE** stream;
    uint32_t* lines;
    uint32_t* index;
    uint32_t* enabled;
    const char* prefix;
    uint32_t linesPerFile;
};

void rotatePrint(const Rotation& r, const ZnLogRecord* record)
{
    if (*r.enabled == 0) {
        return;
    }
    if (*r.stream == nullptr) {
        char name[128];
        // The file number is index + 1, so the files are prefix1.txt and prefix2.txt. A name too
        // long for 128 bytes is not opened and, like a failed open, disables the writer.
        const int length = std::snprintf(name, sizeof name, "%s%d.txt", r.prefix, static_cast<int>(*r.index + 1));
        if (length > 0 && static_cast<size_t>(length) < sizeof name) {
            *r.stream = openLogFile(name);
        }
        if (*r.stream == nullptr) {
            *r.enabled = 0;
            return;
        }
    }
    printLine(*r.stream, record);
    // After linesPerFile lines the file is closed and index flips between 0 and 1. The next print
    // reopens the other file, which O_TRUNC empties.
    if (++*r.lines == r.linesPerFile) {
        std::fclose(*r.stream);
        *r.stream = nullptr;
        *r.lines = 0;
        *r.index ^= 1;
    }
}

void filePrint(const ZnLogRecord* record, void* data)
{
    auto* state = static_cast<ZnLogFileListener*>(data);
    rotatePrint({&state->stream, &state->lines, &state->index, &state->enabled, state->prefix, state->linesPerFile},
                record);
}

struct FixedFiles {
    std::mutex mutex;
    FILE* stream = nullptr;
    uint32_t lines = 0;
    uint32_t index = 0;
    uint32_t enabled = 1;
};

// One rotation state serves the whole process and is shared by every listener that uses
// znLogFixedFilesPrint; it starts enabled, at zn1.txt.
FixedFiles fixedFiles;

} // namespace

const char* znLogLevelName(uint32_t mask)
{
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t bits = (mask >> (4 * group)) & 0xF;
        if (bits != 0 && (bits & (bits - 1)) == 0) {
            // Reports the first 4-bit group that holds exactly one bit, at index 4 × group + bit +
            // 1. Mask 4 gives 3, "WARNING"; mask 512 gives 4 × 2 + 1 + 1 = 10, "INFO1". Mask 3 has
            // two bits in its group and, with no higher bits, gives "UNKNOWN".
            return levelNames[4 * group + static_cast<uint32_t>(__builtin_ctz(bits)) + 1];
        }
    }
    return "UNKNOWN";
}

void znLogTimeText(const ZnTime* time, char* buffer, uint32_t size)
{
    if (size == 0) {
        return;
    }
    tm utc{};
    znTimeToUtc(time->seconds, &utc);
    char date[30];
    if (std::strftime(date, sizeof date, "%b %d %Y %H:%M:%S.", &utc) == 0) {
        date[0] = '\0';
    }
    // The milliseconds are the nanoseconds divided by 10^6, e.g. 123,456,789 prints as "123"; a
    // failed date format leaves only those digits.
    std::snprintf(buffer, size, "%s%03ld", date, static_cast<long>(time->nanoseconds) / 1000000L);
}

ZnLogListener* znLogListenerConstruct(ZnLogListener* listener, uint32_t mask, ZnLogPrintFn print, void* data)
{
    listener->mask = mask;
    listener->print = print;
    listener->data = data;
    return listener;
}

void znLogStreamPrint(const ZnLogRecord* record, void* stream)
{
    printLine(stream != nullptr ? static_cast<FILE*>(stream) : stderr, record);
}

ZnLogListener* znLogStreamListenerConstruct(ZnLogListener* listener, uint32_t mask, FILE* stream)
{
    return znLogListenerConstruct(listener, mask, znLogStreamPrint, stream);
}

ZnLogFileListener* znLogFileListenerConstruct(ZnLogFileListener* state, uint32_t mask, const char* prefix,
                                              uint32_t linesPerFile)
{
    state->stream = nullptr;
    state->lines = 0;
    state->index = 0;
    // A cut prefix would name another file: such a listener stays silent.
    const size_t length = std::strlen(prefix);
    state->enabled = length < sizeof state->prefix ? 1 : 0;
    // A refused prefix is stored empty, and the enabled flag alone keeps the listener silent.
    std::snprintf(state->prefix, sizeof state->prefix, "%s", state->enabled != 0 ? prefix : "");
    state->linesPerFile = linesPerFile;
    znLogListenerConstruct(&state->listener, mask, filePrint, state);
    return state;
}

void znLogFileListenerDestruct(ZnLogFileListener* state)
{
    if (state->stream != nullptr) {
        std::fclose(state->stream);
        state->stream = nullptr;
    }
}

void znLogFixedFilesPrint(const ZnLogRecord* record, void* linesPerFile)
{
    std::lock_guard<std::mutex> lock(fixedFiles.mutex);
    // The number of lines per file travels as the value of the data pointer, not as an address.
    rotatePrint({&fixedFiles.stream, &fixedFiles.lines, &fixedFiles.index, &fixedFiles.enabled, "zn",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(linesPerFile))},
                record);
}
