/*
 * Reads, searches and rewrites small line-based text files. readAll loads a file, never through a
 * symbolic link, and stops after roughly FILE_MAX bytes. wan_file_lines and wan_file_has_line
 * split that text on newlines. wan_file_drop_lines filters the lines, then calls wan_file_write,
 * which writes a temporary file and renames it over the target.
 */
#include "wan/src/wan_iffile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t FILE_MAX = 256 * 1024;

bool readAll(const std::string& path, std::string* text, bool* missing)
{
    *missing = false;
    // With O_NOFOLLOW a link at the path makes open fail with a code other than ENOENT. The file
    // then counts as unreadable rather than missing.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return false;
    }
    char buffer[4096];
    ssize_t n;
    // The size is checked after each read, so the text stops at the first chunk that reaches
    // FILE_MAX. At most FILE_MAX+4095 bytes are kept, and the result is still true.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text->size() < FILE_MAX) {
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return n >= 0;
}

}  // namespace

bool wan_file_lines(const std::string& path, std::vector<std::string>* lines)
{
    std::string text;
    bool missing;
    if (!readAll(path, &text, &missing)) {
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines->push_back(line);
    }
    // Lines are appended to whatever the vector already holds. A last line without a newline is
    // still returned.
    return true;
}

bool wan_file_has_line(const std::string& path, const std::function<bool(const std::string&)>& match)
{
    std::vector<std::string> lines;
    if (!wan_file_lines(path, &lines)) {
        return false;
    }
    for (const std::string& line : lines) {
        if (match(line)) {
            return true;
        }
    }
    return false;
}

int wan_file_write(const std::string& path, const std::string& text)
{
    // A private temporary beside the file, then one rename: readers see the
    // old or the new file, and a link at the path is replaced, not followed.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    bool ok = fchmod(fd, 0640) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

int wan_file_drop_lines(const std::string& path, const std::function<bool(const std::string&)>& match)
{
    std::string text;
    bool missing;
    if (!readAll(path, &text, &missing)) {
        return missing ? 0 : -1;
    }
    std::istringstream in(text);
    std::string line;
    std::string kept;
    bool dropped = false;
    while (std::getline(in, line)) {
        if (match(line)) {
            dropped = true;
        } else {
            kept += line + "\n";
        }
    }
    // The file is rewritten only when some line matched, and every kept line then ends in a
    // newline. With no match the file is left untouched.
    return dropped ? wan_file_write(path, kept) : 0;
}
