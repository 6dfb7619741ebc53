#ifndef ZN_TESTING_READ_FILE_H
#define ZN_TESTING_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

namespace zntest {

// The whole file as bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace zntest

#endif
