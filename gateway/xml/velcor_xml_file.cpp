#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "gateway/xml/velcor_xml_internal.h"

// Documents read from descriptors, streams and named files. The buffer then
// belongs to the document.

namespace {

constexpr size_t kChunk = 1024;

// Opens path with the extra open flags and parses it when accept, if
// given, passes the opened descriptor's status. A FIFO in the file's place
// must not block the reader.
velcor_xml_node* parseOpened(const char* path, int flags, bool (*accept)(const struct stat* st, void* data),
                             void* data)
{
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    if (accept != nullptr && (fstat(fd, &st) != 0 || !accept(&st, data))) {
        close(fd);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        std::printf("[megaco][warn] : lock velcor.xml error \n ");
        std::fflush(stdout);
        close(fd);
        return nullptr;
    }
    velcor_xml_node* document = velcor_xml_parse_descriptor(fd);
    flock(fd, LOCK_UN);
    close(fd);
    return document;
}

}  // namespace

velcor_xml_node* velcor_xml_parse_descriptor(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > VELCOR_XML_INPUT_MAX) {
        return nullptr;
    }
    // Read, not mapped: anyone may truncate the file while it is parsed, and
    // a mapped page past the new end would kill the process. The file may
    // also change size after fstat, so it is read to its end, within the
    // bound.
    size_t max = static_cast<size_t>(st.st_size) + 1;
    char* buffer = static_cast<char*>(std::malloc(max));
    if (buffer == nullptr) {
        return nullptr;
    }
    size_t len = 0;
    for (;;) {
        if (len == max) {
            if (max > VELCOR_XML_INPUT_MAX) {
                std::free(buffer);
                return nullptr;
            }
            const size_t grown_max = std::min(max + max / 2, static_cast<size_t>(VELCOR_XML_INPUT_MAX) + 1);
            char* grown = static_cast<char*>(std::realloc(buffer, grown_max));
            if (grown == nullptr) {
                std::free(buffer);
                return nullptr;
            }
            buffer = grown;
            max = grown_max;
        }
        const ssize_t got = read(fd, buffer + len, max - len);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            std::free(buffer);
            return nullptr;
        }
        if (got == 0) {
            break;
        }
        len += static_cast<size_t>(got);
    }
    velcor_xml_node* document = len > 0 ? velcor_xml_parse_text(buffer, len) : nullptr;
    if (document == nullptr) {
        std::free(buffer);
        return nullptr;
    }
    auto* root = reinterpret_cast<velcor_xml_root*>(document);
    root->buffer = buffer;
    root->buffer_len = -1;
    return document;
}

velcor_xml_node* velcor_xml_parse_stream(FILE* stream)
{
    if (stream == nullptr) {
        return nullptr;
    }
    size_t max = kChunk;
    char* buffer = static_cast<char*>(std::malloc(max));
    if (buffer == nullptr) {
        return nullptr;
    }
    size_t len = 0;
    for (;;) {
        const size_t got = std::fread(buffer + len, 1, kChunk, stream);
        len += got;
        if (got < kChunk) {
            break;
        }
        if (len > VELCOR_XML_INPUT_MAX) {
            std::free(buffer);
            return nullptr;
        }
        char* grown = static_cast<char*>(std::realloc(buffer, max += kChunk));
        if (grown == nullptr) {
            std::free(buffer);
            return nullptr;
        }
        buffer = grown;
    }
    velcor_xml_node* document = velcor_xml_parse_text(buffer, len);
    if (document == nullptr) {
        std::free(buffer);
        return nullptr;
    }
    auto* root = reinterpret_cast<velcor_xml_root*>(document);
    root->buffer = buffer;
    root->buffer_len = -1;
    return document;
}

velcor_xml_node* velcor_xml_parse_file(const char* path)
{
    // Nothing judges what a link leads to here: a link planted in the
    // file's place is not followed.
    return parseOpened(path, O_NOFOLLOW, nullptr, nullptr);
}

velcor_xml_node* velcor_xml_parse_file_checked(const char* path, bool (*accept)(const struct stat* st, void* data),
                                               void* data)
{
    return parseOpened(path, 0, accept, data);
}
