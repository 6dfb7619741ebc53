/*
 * Reads an internal DTD subset by scanning for '<' or '%' and dispatching on the declaration
 * keyword. Each reader returns where scanning resumes, or null to stop. ENTITY declarations are
 * decoded, checked for cycles and added to root->ent or to a parameter list that exists only for
 * this call. ATTLIST declarations append (name, default, type) triples to each element's list in
 * root->attr and record types for velcor_xml_attr_type. Processing instructions go to
 * velcor_xml_proc_inst, which also records the ones found outside the DTD in root->pi. Names are
 * terminated in place in the subset buffer. The tables start as velcor_xml_nil, grow through
 * velcor_xml_list_grow, and have their sizes tracked in VelcorXmlIndex.
 */
#include "gateway/xml/velcor_xml_dtd.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gateway/xml/velcor_xml_decode.h"
#include "gateway/xml/velcor_xml_internal.h"

namespace {

constexpr const char* kBlanks = "\t\r\n ";

char* skipBlanks(char* s)
{
    return s + std::strspn(s, kBlanks);
}

// "<!ENTITY" at s; returns where reading goes on, or null to stop.
char* readEntity(velcor_xml_root* root, char* s, char*** parameters, VelcorXmlIndex* index)
{
    // s + 8 skips "<!ENTITY". A '%' before the name marks a parameter entity, and both blanks and
    // '%' are skipped to reach the name.
    char* c = skipBlanks(s + 8);
    const bool parameter = *c == '%';
    char* name = c + std::strspn(c, "\t\r\n %");
    char* nameEnd = name + std::strcspn(name, kBlanks);
    if (*nameEnd == '\0' || nameEnd == name) {
        return nullptr;
    }
    char* v = skipBlanks(nameEnd);
    const char quote = *v;
    if (quote != '"' && quote != '\'') {
        // When no '>' follows, strchr yields null and reading stops.
        return std::strchr(v, '>');  // an external entity: passed over
    }
    char* valueEnd = std::strchr(v + 1, quote);
    if (valueEnd == nullptr) {
        return nullptr;
    }
    // The name gets its ';' where the blank after it was; the byte after that
    // is a blank or the opening quote, already read.
    nameEnd[0] = ';';
    nameEnd[1] = '\0';
    *valueEnd = '\0';

    bool allocated = false;
    // Parameter references are expanded from the parameter list with no free entries, so every
    // expansion is charged to the document's budget.
    char* value = velcor_xml_decode(root, v + 1, *parameters, &index->parameters, 0, VelcorXmlDecode::entity_value,
                                    &allocated);
    if (value == nullptr) {
        return nullptr;
    }
    char*** list = parameter ? parameters : &root->ent;
    VelcorXmlEntities* listIndex = parameter ? &index->parameters : &index->general;
    // The cycle check uses the list the entity will join, and runs before the entity is added.
    if (velcor_xml_refers_to(root, name, value, *list, listIndex, parameter ? '%' : '&')) {
        if (allocated) {
            std::free(value);
        }
        velcor_xml_set_error(root, v, "circular entity declaration &%s", name);
        return nullptr;
    }
    if (!velcor_xml_add_entity(list, listIndex, name, value)) {
        if (allocated) {
            std::free(value);
        }
        velcor_xml_set_error(root, v, "out of memory");
        return nullptr;
    }
    // Reading resumes after the closing quote.
    return valueEnd + 1;
}

std::string typeKey(const char* element, const char* attribute)
{
    // A NUL separates the two names, so ("ab", "c") and ("a", "bc") make different keys.
    std::string key(element);
    key += '\0';
    key += attribute;
    return key;
}

// The place of element's ATTLIST list in the document's table, created
// when missing; false when memory ran out.
bool defaultsFor(velcor_xml_root* root, VelcorXmlIndex* index, char* element, size_t* at)
{
    // attlists maps an element name to its slot in root->attr.
    if (auto found = index->attlists.find(element); found != index->attlists.end()) {
        *at = found->second;
        return true;
    }
    const size_t i = index->attlistTable.used;
    char*** table = root->attr == reinterpret_cast<char***>(velcor_xml_nil) ? nullptr : root->attr;
    // A new table starts from velcor_xml_nil, passed on as null so that it gets allocated.
    if (!velcor_xml_list_grow(&table, &index->attlistTable, 1)) {
        return false;
    }
    root->attr = table;
    table[i] = static_cast<char**>(std::malloc(2 * sizeof(char*)));
    if (table[i] == nullptr) {
        table[i] = nullptr;
        return false;
    }
    // The table stays null-terminated after the new slot.
    table[i + 1] = nullptr;
    table[i][0] = element;
    table[i][1] = nullptr;
    index->attlistTable.used = i + 1;
    index->attlistSizes.push_back(VelcorXmlListSize{1, 2});
    index->attlists.emplace(element, i);
    *at = i;
    return true;
}

bool addDefault(velcor_xml_root* root, VelcorXmlIndex* index, char* element, char* name, char* value,
                const char* type)
{
    size_t at = 0;
    if (!defaultsFor(root, index, element, &at)) {
        return false;
    }
    VelcorXmlListSize& size = index->attlistSizes[at];
    char** list = root->attr[at];
    // The list grows by one (name, default, type) triple followed by its terminator.
    if (!velcor_xml_list_grow(&list, &size, 3)) {
        return false;
    }
    root->attr[at] = list;
    const size_t j = size.used;
    list[j] = name;
    list[j + 1] = value;
    list[j + 2] = const_cast<char*>(type);
    list[j + 3] = nullptr;
    size.used = j + 3;
    // try_emplace keeps the first declared type of an element's attribute.
    index->attributeTypes.try_emplace(typeKey(element, name), type);
    return true;
}

// "<!ATTLIST" at s; returns where reading goes on, or null to stop.
char* readAttlist(velcor_xml_root* root, char* s, VelcorXmlIndex* index)
{
    // s + 9 skips "<!ATTLIST". An element name alone, followed by '>', declares nothing.
    char* element = skipBlanks(s + 9);
    if (*element == '\0') {
        velcor_xml_set_error(root, element, "unclosed <!ATTLIST");
        return nullptr;
    }
    s = element + std::strcspn(element, "\t\r\n >");
    if (*s == '>' || *s == '\0') {
        return s;
    }
    *s = '\0';
    for (;;) {
        char* name = skipBlanks(s + 1);
        if (*name == '\0' || *name == '>') {
            return name;
        }
        s = name + std::strcspn(name, kBlanks);
        if (*s == '\0') {
            velcor_xml_set_error(root, element, "malformed <!ATTLIST");
            return s;
        }
        *s = '\0';
        s = skipBlanks(s + 1);
        // CDATA is typed " " and every other type "*". Those are the strings addDefault stores.
        const char* type = std::strncmp(s, "CDATA", 5) == 0 ? " " : "*";
        if (std::strncmp(s, "NOTATION", 8) == 0) {
            s = skipBlanks(s + 8);
        }
        // An enumeration is skipped to its ')', any other type to its next blank. The ')' and the
        // blanks after it are passed over next.
        s = *s == '(' ? std::strchr(s, ')') : s + std::strcspn(s, kBlanks);
        if (s == nullptr) {
            velcor_xml_set_error(root, element, "malformed <!ATTLIST");
            return nullptr;
        }
        s += std::strspn(s, "\t\r\n )");
        if (std::strncmp(s, "#FIXED", 6) == 0) {
            s = skipBlanks(s + 6);
        }
        char* value = nullptr;
        if (*s == '#') {
            // A keyword such as #REQUIRED leaves s on its last character, so the next turn starts
            // after it. In `<!ATTLIST item id ID #REQUIRED>` the attribute "id" is recorded with a
            // null default and type "*", and the next turn stops at '>'.
            s += std::strcspn(s, "\t\r\n >") - 1;
            if (*type == ' ') {
                continue;  // CDATA without a default is what an undeclared attribute is
            }
        } else if ((*s == '"' || *s == '\'') && std::strchr(s + 1, *s) != nullptr) {
            char* end = std::strchr(s + 1, *s);
            *end = '\0';
            bool allocated = false;
            const auto kind = *type == ' ' ? VelcorXmlDecode::cdata_attr : VelcorXmlDecode::other_attr;
            // Defaults are decoded with the general entities, the 5 predefined ones free of
            // charge. Non-CDATA values are also collapsed.
            value = velcor_xml_decode(root, s + 1, root->ent, &index->general, VELCOR_XML_PREDEFINED_ENTITIES, kind,
                                      &allocated);
            if (value == nullptr) {
                return nullptr;
            }
            // s is left on the terminator written over the closing quote, so the next turn starts
            // past it.
            s = end;
        } else {
            velcor_xml_set_error(root, element, "malformed <!ATTLIST");
            return s;
        }
        if (!addDefault(root, index, element, name, value, type)) {
            // A value lying outside the text was allocated by decoding, and only such a value is
            // freed.
            if (value != nullptr && velcor_xml_outside_text(root, value)) {
                std::free(value);
            }
            velcor_xml_set_error(root, element, "out of memory");
            return nullptr;
        }
    }
}

}  // namespace

bool velcor_xml_internal_dtd(velcor_xml_root* root, char* s, size_t len, VelcorXmlIndex* index)
{
    // The parameter list starts as just its null terminator. It has one slot, and its size record
    // matches.
    char** parameters = static_cast<char**>(std::calloc(1, sizeof(char*)));
    if (parameters == nullptr) {
        velcor_xml_set_error(root, s, "out of memory");
        return false;
    }
    index->parameters = VelcorXmlEntities{};
    index->parameters.size = VelcorXmlListSize{0, 1};
    // The subset is terminated in place, so every search stays inside it.
    s[len] = '\0';
    while (s != nullptr) {
        while (*s != '\0' && *s != '<' && *s != '%') {
            ++s;
        }
        if (*s == '\0') {
            break;
        }
        if (std::strncmp(s, "<!ENTITY", 8) == 0) {
            s = readEntity(root, s, &parameters, index);
        } else if (std::strncmp(s, "<!ATTLIST", 9) == 0) {
            s = readAttlist(root, s, index);
        } else if (std::strncmp(s, "<!--", 4) == 0) {
            // An unclosed comment makes strstr return null, which ends the scan.
            s = std::strstr(s + 4, "-->");
        } else if (std::strncmp(s, "<?", 2) == 0) {
            char* text = s + 2;
            s = std::strstr(text, "?>");
            if (s != nullptr) {
                velcor_xml_proc_inst(root, text, static_cast<size_t>(s - text), index);
                // Scanning stops once an error is set.
                s = root->err[0] == '\0' ? s + 2 : nullptr;
            }
        } else if (*s == '<') {
            // Other declarations, such as ELEMENT, are passed over up to their '>'.
            s = std::strchr(s, '>');
        } else if (*s++ == '%' && !root->standalone) {
            break;
        }
    }
    // Parameter entity values are kept only while the subset is read.
    for (size_t i = 0; parameters[i] != nullptr; i += 2) {
        // Only decoded heap copies are freed. Names and in-place values belong to the subset
        // buffer.
        if (velcor_xml_outside_text(root, parameters[i + 1])) {
            std::free(parameters[i + 1]);
        }
    }
    std::free(parameters);
    return root->err[0] == '\0';
}

void velcor_xml_proc_inst(velcor_xml_root* root, char* s, size_t len, VelcorXmlIndex* index)
{
    char* target = s;
    s[len] = '\0';
    // The target ends at the first blank. The instruction text begins after the blanks that
    // follow.
    s += std::strcspn(s, kBlanks);
    if (*s != '\0') {
        *s = '\0';
        s = skipBlanks(s + 1);
    }
    if (std::strcmp(target, "xml") == 0) {
        char* standalone = std::strstr(s, "standalone");
        if (standalone != nullptr) {
            standalone += 10;
            // Blanks, '=' and either quote are skipped, so standalone='yes' and standalone = "yes"
            // both set the flag.
            standalone += std::strspn(standalone, "\t\r\n ='\"");
            if (std::strncmp(standalone, "yes", 3) == 0) {
                root->standalone = 1;
            }
        }
        return;
    }

    size_t i = 0;
    if (auto found = index->targets.find(target); found != index->targets.end()) {
        i = found->second;
    } else {
        i = index->targetTable.used;
        char*** table = root->pi == reinterpret_cast<char***>(velcor_xml_nil) ? nullptr : root->pi;
        if (!velcor_xml_list_grow(&table, &index->targetTable, 1)) {
            velcor_xml_set_error(root, target, "out of memory");
            return;
        }
        root->pi = table;
        // Each target's list reads: target, texts, null, then the marker text.
        table[i + 1] = nullptr;
        table[i] = static_cast<char**>(std::malloc(3 * sizeof(char*)));
        char* markers = static_cast<char*>(std::calloc(1, 1));
        if (table[i] == nullptr || markers == nullptr) {
            std::free(table[i]);
            std::free(markers);
            table[i] = nullptr;
            velcor_xml_set_error(root, target, "out of memory");
            return;
        }
        table[i][0] = target;
        table[i][1] = nullptr;
        table[i][2] = markers;
        index->targetTable.used = i + 1;
        index->targetSizes.push_back(VelcorXmlListSize{1, 3});
        index->markerSizes.push_back(VelcorXmlListSize{0, 1});
        index->targets.emplace(target, i);
    }
    // j - 1 instructions so far: the list grows by one text, the marker
    // text by one character.
    VelcorXmlListSize& size = index->targetSizes[i];
    const size_t j = size.used;
    char** list = root->pi[i];
    // The marker text sits in the slot after the list's terminator, and is moved one slot along
    // below.
    char* markers = list[j + 1];
    if (!velcor_xml_list_grow(&list, &size, 2)) {
        velcor_xml_set_error(root, target, "out of memory");
        return;
    }
    // The grown list is stored before the marker text grows. A failure there still leaves a list
    // ending in null and then the markers.
    root->pi[i] = list;
    if (!velcor_xml_list_grow(&markers, &index->markerSizes[i], 1)) {
        velcor_xml_set_error(root, target, "out of memory");
        return;
    }
    // '<' records that the root element's name was not set yet when the instruction was met, and
    // '>' that it was. For a target's first instruction j is 1, so this is markers[0].
    markers[j - 1] = root->xml.name != nullptr ? '>' : '<';
    markers[j] = '\0';
    index->markerSizes[i].used = j;
    list[j] = s;
    list[j + 1] = nullptr;
    list[j + 2] = markers;
    size.used = j + 1;
}

const char* velcor_xml_attr_type(VelcorXmlIndex* index, const char* element, const char* attribute)
{
    // An empty map answers without building a key. A failed allocation also answers null, as if
    // the attribute were undeclared.
    if (index->attributeTypes.empty()) {
        return nullptr;
    }
    try {
        auto found = index->attributeTypes.find(typeKey(element, attribute));
        return found != index->attributeTypes.end() ? found->second : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
