/*
 * Helpers shared by the XML tests. ParsedXml parses a string and frees the tree when it leaves
 * scope. xmlText turns the writer's malloc'd output into a std::string. TempDir makes a scratch
 * folder, writes files into it and removes it recursively.
 */
#ifndef ZN_GATEWAY_TESTS_VELCOR_XML_FIXTURE_H
#define ZN_GATEWAY_TESTS_VELCOR_XML_FIXTURE_H

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/xml/velcor_xml.h"

// What the XML tests share: a parsed document that owns a writable copy of
// its text, the writer's output as a string, and a temporary folder.

struct ParsedXml {
    // The parser is handed this copy and its length, so the caller's string is never touched; as a
    // member it is destroyed only after the destructor body has freed doc.
    std::vector<char> buffer;
    velcor_xml_node* doc = nullptr;

    explicit ParsedXml(const std::string& text) : buffer(text.begin(), text.end())
    {
        doc = velcor_xml_parse_text(buffer.data(), buffer.size());
    }
    ~ParsedXml() { velcor_xml_free(doc); }
    // A copy would free the same tree twice.
    ParsedXml(const ParsedXml&) = delete;
    ParsedXml& operator=(const ParsedXml&) = delete;

    std::string error() const { return velcor_xml_error(doc); }
};

inline std::string xmlText(velcor_xml_node* node)
{
    char* text = velcor_xml_to_text(node);
    std::string out = text != nullptr ? text : "<allocation failed>";
    std::free(text);
    return out;
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/velcor_xml_test.XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        if (!path.empty()) {
            // FTW_DEPTH visits entries before their folder, so each folder is empty when removed;
            // FTW_PHYS removes links instead of following them.
            nftw(
                path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 8,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return p;
    }
};

#endif
