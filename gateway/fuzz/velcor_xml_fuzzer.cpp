// Feeds arbitrary bytes to the XML parser. Whatever it accepts must write
// out; when every element and attribute name is one the markup can carry,
// the text must parse again without error and write out the same.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gateway/xml/velcor_xml.h"

namespace {

velcor_xml_node* parseCopy(const char* data, size_t size, std::vector<char>* buffer)
{
    buffer->assign(data, data + size);
    return velcor_xml_parse_text(buffer->data(), buffer->size());
}

bool writableName(const char* name)
{
    if (name == nullptr || *name == '\0') {
        return false;
    }
    // The reader ends a name at any white-space character, not only the
    // ones markup usually carries.
    for (; *name != '\0'; ++name) {
        if (std::isspace(static_cast<unsigned char>(*name)) != 0 || std::strchr("<>/=\"'&?!", *name) != nullptr) {
            return false;
        }
    }
    return true;
}

bool writableNames(velcor_xml_node* node)
{
    for (; node != nullptr; node = node->ordered) {
        if (!writableName(node->name) || !writableNames(node->child)) {
            return false;
        }
        for (size_t i = 0; node->attr[i] != nullptr; i += 2) {
            if (!writableName(node->attr[i])) {
                return false;
            }
        }
    }
    return true;
}

bool writableDefaults(velcor_xml_node* doc)
{
    char*** table = reinterpret_cast<velcor_xml_root*>(doc)->attr;
    for (size_t i = 0; table[i] != nullptr; ++i) {
        for (size_t j = 1; table[i][j] != nullptr; j += 3) {
            if (!writableName(table[i][j])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> first;
    velcor_xml_node* doc = parseCopy(reinterpret_cast<const char*>(data), size, &first);
    if (doc == nullptr) {
        std::abort();
    }
    if (velcor_xml_error(doc)[0] != '\0') {
        velcor_xml_free(doc);
        return 0;
    }
    char* text = velcor_xml_to_text(doc);
    const bool writable = writableNames(doc) && writableDefaults(doc);
    velcor_xml_free(doc);
    if (text == nullptr) {
        std::abort();
    }
    if (!writable) {
        std::free(text);
        return 0;
    }
    std::vector<char> second;
    velcor_xml_node* again = parseCopy(text, std::strlen(text), &second);
    if (again == nullptr || velcor_xml_error(again)[0] != '\0') {
        std::abort();
    }
    char* rewritten = velcor_xml_to_text(again);
    if (rewritten == nullptr || std::strcmp(text, rewritten) != 0) {
        std::abort();
    }
    std::free(rewritten);
    std::free(text);
    velcor_xml_free(again);
    return 0;
}
