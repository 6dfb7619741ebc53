#ifndef ZN_MEGACO_TESTS_ZNMEGACOTESTHELP_H
#define ZN_MEGACO_TESTS_ZNMEGACOTESTHELP_H

#include <string>

// The regular expression that matches a toolkit assertion stop, with the
// operation's name and the condition text taken literally.
inline std::string znTestAssertionPattern(const std::string& function, const std::string& text)
{
    std::string literal = function + ": Assertion `" + text + "' failed.";
    std::string out;
    for (char c : literal) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

#endif
