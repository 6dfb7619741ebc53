// midware-tool: looks at and seeds the configuration tables of the simulated
// unit (the database in PLATFORM_STATE_DIR).
//
//   midware-tool tables                             the known table layouts
//   midware-tool dump [running|stored] [TABLE]      rows: view table key row (hex)
//   midware-tool seed running|stored|both TABLE HEX put a whole row
//   midware-tool compare [TABLE]                    rows that differ between the views
//   midware-tool journal notify|save                the journals
//   midware-tool inject TABLE CODE                  the next call on TABLE returns CODE
//
// Exit status: 0 done (compare: the views agree), 1 the views differ,
// 2 bad arguments, 3 the table service failed.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/common/pfhex.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/midware/midwareschema.h"

namespace {

constexpr int EXIT_DIFFER = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SERVICE = 3;

int usage()
{
    std::fprintf(stderr,
                 "usage: midware-tool tables\n"
                 "       midware-tool dump [running|stored] [TABLE]\n"
                 "       midware-tool seed running|stored|both TABLE HEX\n"
                 "       midware-tool compare [TABLE]\n"
                 "       midware-tool journal notify|save\n"
                 "       midware-tool inject TABLE CODE\n");
    return EXIT_USAGE;
}

bool parseInt(const char* text, int32_t* value)
{
    // Base 0 lets strtol take decimal, 0x hex and leading-0 octal text. Empty text, trailing
    // characters and values outside int32 are rejected, so "0x80000000" (2147483648) fails. errno
    // is reset because strtol sets it only on a range error. On failure *value is left untouched.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

// Unknown text returns false and leaves *view as it was.
bool parseView(const char* text, MidwareView* view)
{
    if (std::strcmp(text, "running") == 0) {
        *view = MidwareView::running;
    } else if (std::strcmp(text, "stored") == 0) {
        *view = MidwareView::stored;
    } else {
        return false;
    }
    return true;
}

const char* viewName(MidwareView view)
{
    return view == MidwareView::running ? "running" : "stored";
}

std::string hex(const std::string& bytes)
{
    // The row bytes travel in std::string and are read as unsigned bytes for pfHexFormat.
    return pfHexFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Rows of one view and table by key.
bool rowsByKey(MidwareView view, int32_t table, std::map<std::string, std::string>* rows)
{
    // The key is computed from each row with the table's schema. Rows sharing a key overwrite one
    // another, so the map keeps the last one, ordered by key bytes. An unknown table or a failed
    // service call returns false. Callers pass an empty map.
    const MidwareTableSchema* schema = midwareSchemaFind(table);
    std::vector<std::string> list;
    if (schema == nullptr || midwareAdminRows(view, table, &list) != MIDWARE_OK) {
        return false;
    }
    for (const std::string& row : list) {
        (*rows)[midwareRowKey(*schema, reinterpret_cast<const uint8_t*>(row.data()))] = row;
    }
    return true;
}

// The tables to walk: the one asked for, or every table with rows in a view.
bool tablesFor(const std::vector<MidwareView>& views, int argc, char** argv, int at, std::vector<int32_t>* tables)
{
    // A table argument must parse as a number with a known schema. Without one, the tables every
    // view reports are merged through the map, so a table in both views appears once and the list
    // comes out in ascending order. Callers check for extra arguments themselves.
    if (argc > at) {
        int32_t table;
        if (!parseInt(argv[at], &table) || midwareSchemaFind(table) == nullptr) {
            return false;
        }
        tables->push_back(table);
        return true;
    }
    std::map<int32_t, bool> seen;
    for (MidwareView view : views) {
        std::vector<int32_t> found;
        if (midwareAdminTables(view, &found) != MIDWARE_OK) {
            return false;
        }
        for (int32_t t : found) {
            seen[t] = true;
        }
    }
    for (const auto& entry : seen) {
        tables->push_back(entry.first);
    }
    return true;
}

int tables()
{
    for (const MidwareTableSchema& s : midwareSchemas()) {
        // %#x prints the key mask with a 0x prefix, except that 0 prints as plain "0".
        std::printf("%d %s row %u key-mask %#x rows %u\n", s.tableId, s.name, s.rowSize, s.keyMask, s.maxRows);
    }
    return 0;
}

int dump(int argc, char** argv)
{
    std::vector<MidwareView> views = {MidwareView::running, MidwareView::stored};
    // argv[2] may be a view word; if it is not, it is taken as the table. So "dump 5" walks both
    // views for table 5, and "dump stored 5 6" is rejected by the argc > at + 1 test.
    int at = 2;
    MidwareView one;
    if (argc > at && parseView(argv[at], &one)) {
        views = {one};
        ++at;
    }
    std::vector<int32_t> list;
    if (argc > at + 1 || !tablesFor(views, argc, argv, at, &list)) {
        return usage();
    }
    // The view is the outer loop, so every running row prints before any stored row.
    for (MidwareView view : views) {
        for (int32_t table : list) {
            std::map<std::string, std::string> rows;
            if (!rowsByKey(view, table, &rows)) {
                return EXIT_SERVICE;
            }
            for (const auto& [key, row] : rows) {
                std::printf("%s %d %s %s\n", viewName(view), table, hex(key).c_str(), hex(row).c_str());
            }
        }
    }
    return 0;
}

int seed(int argc, char** argv)
{
    int32_t table;
    std::vector<uint8_t> row;
    // The argc == 5 test comes first so argv[2] is never read when it is absent. "both" skips
    // parseView, leaving view at its default.
    bool both = argc == 5 && std::strcmp(argv[2], "both") == 0;
    MidwareView view = MidwareView::running;
    if (argc != 5 || (!both && !parseView(argv[2], &view)) || !parseInt(argv[3], &table) ||
        !pfHexParse(argv[4], &row)) {
        return usage();
    }
    const MidwareTableSchema* schema = midwareSchemaFind(table);
    // The row must be exactly the schema's size. An unknown table reports 0 bytes and still exits
    // with the usage status.
    if (schema == nullptr || row.size() != schema->rowSize) {
        std::fprintf(stderr, "midware-tool: table %d needs a row of %u bytes\n", table,
                     schema != nullptr ? schema->rowSize : 0);
        return EXIT_USAGE;
    }
    // With "both", running is written first. A running failure skips stored, and a stored failure
    // leaves running already written.
    for (MidwareView v : both ? std::vector<MidwareView>{MidwareView::running, MidwareView::stored}
                              : std::vector<MidwareView>{view}) {
        if (midwareAdminPutRow(v, table, row.data(), static_cast<uint32_t>(row.size())) != MIDWARE_OK) {
            return EXIT_SERVICE;
        }
    }
    return 0;
}

int compare(int argc, char** argv)
{
    std::vector<int32_t> list;
    // argc > 3 rejects more than one table argument. Without one, the list covers tables found in
    // either view.
    if (argc > 3 || !tablesFor({MidwareView::running, MidwareView::stored}, argc, argv, 2, &list)) {
        return usage();
    }
    bool differ = false;
    for (int32_t table : list) {
        std::map<std::string, std::string> running;
        std::map<std::string, std::string> stored;
        // A service failure partway through returns 3, even though lines for earlier tables are
        // already printed.
        if (!rowsByKey(MidwareView::running, table, &running) || !rowsByKey(MidwareView::stored, table, &stored)) {
            return EXIT_SERVICE;
        }
        for (const auto& [key, row] : running) {
            auto other = stored.find(key);
            if (other == stored.end()) {
                std::printf("only running %d %s\n", table, hex(key).c_str());
            } else if (other->second != row) {
                std::printf("differs %d %s running %s stored %s\n", table, hex(key).c_str(), hex(row).c_str(),
                            hex(other->second).c_str());
            }
            // Short-circuit order matters: other->second is read only when other is not
            // stored.end().
            differ = differ || other == stored.end() || other->second != row;
        }
        // Keys present in both views were judged in the first pass, so this pass reports only keys
        // missing from running.
        for (const auto& [key, row] : stored) {
            if (running.count(key) == 0) {
                std::printf("only stored %d %s\n", table, hex(key).c_str());
                differ = true;
            }
        }
    }
    // Every table is reported before the exit status is chosen.
    return differ ? EXIT_DIFFER : 0;
}

int journal(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "notify") != 0 && std::strcmp(argv[2], "save") != 0)) {
        return usage();
    }
    MidwareJournal kind = std::strcmp(argv[2], "notify") == 0 ? MidwareJournal::notify : MidwareJournal::save;
    std::vector<MidwareJournalEntry> entries;
    if (midwareAdminJournal(kind, &entries) != MIDWARE_OK) {
        return EXIT_SERVICE;
    }
    for (const MidwareJournalEntry& e : entries) {
        // seq is widened to long long so %lld matches whatever its declared width is.
        std::printf("%lld %d %s\n", static_cast<long long>(e.seq), e.tableId, e.at.c_str());
    }
    return 0;
}

int inject(int argc, char** argv)
{
    int32_t table;
    int32_t code;
    // The table is not checked against the known schemas here, unlike dump and seed, so any int32
    // passes through to midwareAdminInject.
    if (argc != 4 || !parseInt(argv[2], &table) || !parseInt(argv[3], &code)) {
        return usage();
    }
    return midwareAdminInject(table, code) == MIDWARE_OK ? 0 : EXIT_SERVICE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    std::string command = argv[1];
    // "tables" followed by extra arguments falls through to usage.
    if (command == "tables" && argc == 2) {
        return tables();
    }
    if (command == "dump") {
        return dump(argc, argv);
    }
    if (command == "seed") {
        return seed(argc, argv);
    }
    if (command == "compare") {
        return compare(argc, argv);
    }
    if (command == "journal") {
        return journal(argc, argv);
    }
    if (command == "inject") {
        return inject(argc, argv);
    }
    return usage();
}
