#ifndef ZN_TESTING_READ_FILE_H
#define ZN_TESTING_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace zntest {

// The whole file as bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything read from fd until its end (for a pipe: until every writer
// closed it).
inline std::string readToEnd(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

} // namespace zntest

#endif
