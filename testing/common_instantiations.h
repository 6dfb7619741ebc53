#ifndef ZN_TESTING_COMMON_INSTANTIATIONS_H
#define ZN_TESTING_COMMON_INSTANTIATIONS_H

// Part of the test programs' precompiled header, never called: the templates
// most test sources instantiate (regular expressions, GoogleTest's
// comparisons of the usual types, string containers), instantiated here once
// so that, with clang, their code is made once for every test program rather
// than once per test source.

#include <cstddef>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zntest {

inline void commonInstantiations()
{
    const std::regex pattern("a");
    const std::regex fromText(std::string("a"));
    const std::string text;
    std::smatch match;
    (void)std::regex_search(text, match, pattern);
    (void)std::regex_search(text, pattern);
    (void)std::regex_search(text.cbegin(), text.cend(), match, pattern);
    (void)std::regex_match(text, match, pattern);
    (void)std::regex_match(text, pattern);
    (void)std::regex_replace(text, pattern, "");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        (void)it->str(1);
        (void)(*it)[1].matched;
    }
    (void)match.str(1);
    (void)match[1].str();
    (void)match.position(0);

    const int i = 0;
    const unsigned u = 0;
    const size_t z = 0;
    const long l = 0;
    const int64_t i64 = 0;
    const uint16_t u16 = 0;
    const uint8_t u8 = 0;
    const bool b = false;
    EXPECT_EQ(i, i + 1);
    EXPECT_EQ(u, u + 1);
    EXPECT_EQ(z, z + 1);
    EXPECT_EQ(l, l + 1);
    EXPECT_EQ(i64, i64 + 1);
    EXPECT_EQ(u16, u16);
    EXPECT_EQ(u8, u8);
    EXPECT_EQ(b, !b);
    EXPECT_EQ(text, text + "a");
    EXPECT_NE(i, i + 1);
    EXPECT_NE(u, u + 1);
    EXPECT_NE(text, text + "a");
    EXPECT_GE(i, i + 1);
    EXPECT_GT(i, i + 1);
    EXPECT_LE(i, i + 1);
    EXPECT_LT(i, i + 1);
    EXPECT_TRUE(b);
    EXPECT_FALSE(b);
    EXPECT_STREQ("", "a");
    EXPECT_THAT(text, ::testing::HasSubstr("a"));

    std::vector<std::string> texts;
    texts.push_back(text);
    texts.emplace_back("a");
    texts.emplace_back(text);
    const std::vector<std::string> copy(texts);
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    std::map<std::string, std::string> byName;
    byName[text] = text;
    (void)byName.find(text);
    (void)byName.count(text);
}

} // namespace zntest

#endif
