#ifndef ZN_TESTING_TEXT_COUNT_H
#define ZN_TESTING_TEXT_COUNT_H

#include <cstddef>
#include <string>

namespace zntest {

// How many times a part stands in a text, overlapping ones counted.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace zntest

#endif
