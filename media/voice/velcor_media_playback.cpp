/*
 * Runs a fixed table of playback records, each tied to one media processor playback line. Create
 * opens the line, claims a free record for it and opens the input file (mapped read-only) and the
 * output file that the mode calls for. Play_data writes the next slice of the mapped input to the
 * line, and record_data copies what the line delivers into the output file. Free closes the line
 * before letting go of the files. Init must run first: a record is only claimed while its line is
 * -1, which only reset sets.
 */
#include "media/voice/velcor_media_playback.h"

#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media_log.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record is free when in_use is 0 and line is below 0; in_use 1 with a line number marks a
// claimed one.
velcor_media_playback g_playbacks[VELCOR_MEDIA_PLAYBACKS];
// One buffer serves every record's reads; each read is written out before the call returns.
uint8_t g_recordBuffer[VELCOR_MEDIA_RECORD_CHUNK];
bool g_initialised = false;

// Line and descriptors go to -1, not 0, because 0 is a valid line and descriptor.
void resetRecord(velcor_media_playback* p)
{
    std::memset(p, 0, sizeof *p);
    p->line = -1;
    p->input_fd = -1;
    p->output_fd = -1;
}

// The record's files let go of and the record cleared; its line is the
// caller's to close.
void releaseRecord(velcor_media_playback* p)
{
    if (p->input_data != nullptr)
        munmap(const_cast<uint8_t*>(p->input_data), p->input_size);
    if (p->input_fd >= 0)
        close(p->input_fd);
    if (p->output_fd >= 0)
        close(p->output_fd);
    resetRecord(p);
}

bool nameFits(const char* name)
{
    // Null fits; a name fits only if it is shorter than the field, which leaves room for the
    // terminator.
    return name == nullptr || std::strlen(name) < VELCOR_MEDIA_PLAYBACK_NAME;
}

bool given(const char* name)
{
    return name != nullptr && name[0] != '\0';
}

void openInput(velcor_media_playback* p, const char* input)
{
    std::snprintf(p->input_name, sizeof p->input_name, "%s", input);
    // Only ever read and mapped read-only.
    p->input_fd = open(input, O_RDONLY | O_CLOEXEC);
    if (p->input_fd < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): unable to open file %s", input);
        return;
    }
    struct stat st {};
    // Sizes above INT32_MAX are refused, which keeps the cast to uint32_t exact. The descriptor
    // stays open with size 0, and play_data then sends nothing because no data is mapped.
    if (fstat(p->input_fd, &st) != 0 || st.st_size < 0 || st.st_size > INT32_MAX) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): could not get status of input file");
        p->input_size = 0;
        return;
    }
    p->input_size = static_cast<uint32_t>(st.st_size);
    // An empty file is not mapped, so input_data stays null and play_data sends nothing.
    if (p->input_size == 0)
        return;
    void* data = mmap(nullptr, p->input_size, PROT_READ, MAP_PRIVATE, p->input_fd, 0);
    if (data == MAP_FAILED) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): could not mmap input file");
        close(p->input_fd);
        p->input_fd = -1;
        p->input_size = 0;
        p->input_data = nullptr;
        return;
    }
    p->input_data = static_cast<const uint8_t*>(data);
}

void openOutput(velcor_media_playback* p, const char* output)
{
    std::snprintf(p->output_name, sizeof p->output_name, "%s", output);
    // No O_TRUNC or O_APPEND: writes start at offset 0 and overwrite an existing file from its
    // beginning.
    p->output_fd = open(output, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (p->output_fd < 0)
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): unable to open file %s", output);
}

} // namespace

void velcor_media_playback_init()
{
    if (g_initialised)
        return;
    for (velcor_media_playback& p : g_playbacks)
        resetRecord(&p);
    g_initialised = true;
}

void velcor_media_playback_shutdown()
{
    // Nothing tries again after the shutdown: a record whose line the media
    // processor keeps lets go of its files all the same.
    for (velcor_media_playback& p : g_playbacks) {
        // A nonzero return means the line stayed open, so the files are still released here.
        if (p.line >= 0 && velcor_media_playback_free(&p) != 0)
            releaseRecord(&p);
    }
    g_initialised = false;
}

int32_t velcor_media_playback_create(const char* input, const char* output)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    if (!nameFits(input) || !nameFits(output)) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): playback file name too long");
        return -1;
    }
    // Only a single given name picks PLAY or RECORD: both names, or neither, give PLAY_RECORD.
    uint32_t mode = VELCOR_MEDIA_PLAYBACK_PLAY_RECORD;
    if (input != nullptr && output == nullptr)
        mode = VELCOR_MEDIA_PLAYBACK_PLAY;
    else if (input == nullptr && output != nullptr)
        mode = VELCOR_MEDIA_PLAYBACK_RECORD;
    int32_t line = -1;
    if (mmp_open_playback_line(1, 3, &line) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to create playback");
        return -1;
    }
    velcor_media_playback* p = velcor_media_playback_alloc(line);
    if (p == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to allocate playback");
        // Without a record the line would stay open with nothing able to close it.
        mmp_close_line(line);
        return -1;
    }
    velcor_media_playback_initialize(p, mode, input, output);
    return line;
}

int velcor_media_playback_destroy(int32_t line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    velcor_media_playback* p = velcor_media_playback_find(line);
    if (p == nullptr)
        return -1;
    // Releasing the record closes the playback line.
    return velcor_media_playback_free(p);
}

velcor_media_playback* velcor_media_playback_alloc(int32_t line)
{
    if (line < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): ");
        return nullptr;
    }
    for (velcor_media_playback& p : g_playbacks) {
        if (p.in_use == 0 && p.line < 0) {
            p.in_use = 1;
            p.line = line;
            return &p;
        }
    }
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): ");
    return nullptr;
}

int velcor_media_playback_free(velcor_media_playback* p)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    if (p == nullptr || p->line < 0)
        return 0;
    // A line the media processor keeps open still plays: its record stays,
    // for a later free to close.
    if (mmp_close_line(p->line) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the media processor keeps playback line %d", p->line);
        return -1;
    }
    releaseRecord(p);
    return 0;
}

velcor_media_playback* velcor_media_playback_find(int32_t line)
{
    if (line < 0)
        return nullptr;
    for (velcor_media_playback& p : g_playbacks) {
        if (p.in_use == 1 && p.line == line)
            return &p;
    }
    return nullptr;
}

void velcor_media_playback_initialize(velcor_media_playback* p, uint32_t mode, const char* input, const char* output)
{
    if (p == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): playback==NULL");
        return;
    }
    p->mode = mode;
    // Each file opens only if its name is non-empty, fits and suits the mode.
    if (given(input) && velcor_media_playback_mode_plays(mode) && nameFits(input))
        openInput(p, input);
    if (given(output) && velcor_media_playback_mode_records(mode) && nameFits(output))
        openOutput(p, output);
}

int velcor_media_playback_play_data(int32_t line, uint32_t count)
{
    velcor_media_playback* p = velcor_media_playback_find(line);
    if (p == nullptr)
        return -1;
    if (p->input_fd < 0 || p->input_data == nullptr || count > p->input_size)
        return 0;
    // Wraps to the start when the slice would run past the end: size 1000, position 960, count 80
    // gives 1040 > 1000, so bytes 0 to 79 go out and the position becomes 80. The 64-bit sum
    // cannot overflow.
    if (static_cast<uint64_t>(p->play_position) + count > p->input_size)
        p->play_position = 0;
    uint32_t taken = 0;
    // The taken count is not used; the position moves on by the full count.
    mmp_playback_line_write(line, p->input_data + p->play_position, count, &taken);
    p->play_position += count;
    return 0;
}

int velcor_media_playback_record_data(int32_t line, uint32_t count)
{
    velcor_media_playback* p = velcor_media_playback_find(line);
    if (p == nullptr)
        return -1;
    // Reads at most one chunk: a count of 5000 reads up to 2048 bytes.
    const uint32_t size = count < VELCOR_MEDIA_RECORD_CHUNK ? count : VELCOR_MEDIA_RECORD_CHUNK;
    uint32_t delivered = 0;
    const int32_t ret = mmp_playback_line_read(line, g_recordBuffer, size, &delivered);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): playback %d read error %d", line, ret);
        return -1;
    }
    // The line is read even without an output file, so its data is drained and dropped.
    if (p->output_fd < 0)
        return 0;
    // A short write counts as a failure.
    if (write(p->output_fd, g_recordBuffer, delivered) != static_cast<ssize_t>(delivered)) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): unable to record data");
        return -1;
    }
    return 0;
}

bool velcor_media_playback_mode_plays(uint32_t mode)
{
    // RECORD alone never plays.
    return mode == VELCOR_MEDIA_PLAYBACK_PLAY || mode == VELCOR_MEDIA_PLAYBACK_PLAY_RECORD;
}

bool velcor_media_playback_mode_records(uint32_t mode)
{
    // PLAY alone never records.
    return mode == VELCOR_MEDIA_PLAYBACK_RECORD || mode == VELCOR_MEDIA_PLAYBACK_PLAY_RECORD;
}
