#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "gateway/xml/velcor_xml_internal.h"

// Documents read from descriptors, streams and named files. The buffer then
// belongs to the document.

namespace {

constexpr size_t kChunk = 1024;

}  // namespace

velcor_xml_node* velcor_xml_parse_descriptor(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > VELCOR_XML_INPUT_MAX) {
        return nullptr;
    }
    const auto size = static_cast<size_t>(st.st_size);
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t mapped = (size + page - 1) / page * page;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
        madvise(map, mapped, MADV_SEQUENTIAL);
        velcor_xml_node* document = velcor_xml_parse_text(static_cast<char*>(map), size);
        madvise(map, mapped, MADV_NORMAL);
        if (document == nullptr) {
            munmap(map, mapped);
            return nullptr;
        }
        auto* root = reinterpret_cast<velcor_xml_root*>(document);
        root->buffer = static_cast<char*>(map);
        root->buffer_len = static_cast<ssize_t>(mapped);
        return document;
    }
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) {
        return nullptr;
    }
    const ssize_t got = read(fd, buffer, size);
    if (got <= 0) {
        std::free(buffer);
        return nullptr;
    }
    velcor_xml_node* document = velcor_xml_parse_text(buffer, static_cast<size_t>(got));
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
    if (path == nullptr) {
        return nullptr;
    }
    // The file lives in a folder others can write: a link planted in its place
    // or a FIFO must not be followed or block the reader.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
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
