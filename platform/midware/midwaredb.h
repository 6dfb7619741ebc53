#ifndef ZN_PLATFORM_MIDWARE_MIDWAREDB_H
#define ZN_PLATFORM_MIDWARE_MIDWAREDB_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

// The database behind the midware tables: rows of both views keyed by
// (view, table id, key bytes), the notify and save journals, the port
// counters and the failure-injection hook. One connection per process,
// opened on first use, with its statements compiled once; every operation
// runs inside a MidwareTxn. Writes are synced before the commit returns, and
// the store's files stay a few pages beyond its rows however many writes
// come. A store that cannot be opened for writing is said so on standard
// error, once, with the file and the cause; reads are still served from it
// when it can be read, each in a connection of its own.

enum class MidwareView : int { running = 0, stored = 1 };

enum class MidwareJournal { notify, save };

struct MidwareJournalEntry {
    int64_t seq;
    int32_t tableId;  // -1 for a save
    std::string at;   // UTC, ISO 8601 with milliseconds
};

// The database file: "midware.db" in the state folder.
std::string midwareDbPath();

// Holds the process's connection for one transaction. ok() is false when the
// database cannot be opened (for writing, for a write transaction) or the
// transaction cannot begin; nothing done through an uncommitted transaction
// stays.
class MidwareTxn {
public:
    explicit MidwareTxn(bool write);
    ~MidwareTxn();
    MidwareTxn(const MidwareTxn&) = delete;
    MidwareTxn& operator=(const MidwareTxn&) = delete;

    bool ok() const { return open_; }
    bool writable() const { return write_; }
    bool commit();

    // 1 found (row filled), 0 missing, -1 failure.
    int getRow(MidwareView view, int32_t table, const std::string& key, std::string* row);
    bool putRow(MidwareView view, int32_t table, const std::string& key, const std::string& row);
    // 1 removed, 0 missing, -1 failure.
    int deleteRow(MidwareView view, int32_t table, const std::string& key);
    // -1 on failure.
    int64_t countRows(MidwareView view, int32_t table);
    // Rows in key order.
    bool listRows(MidwareView view, int32_t table, std::vector<std::string>* rows);
    // Table ids that hold rows in the view, rising.
    bool listTables(MidwareView view, std::vector<int32_t>* tables);

    // 1 when a code was waiting for the table (and is now used up), 0 when
    // not, -1 on failure. Only in a write transaction.
    int takeInjected(int32_t table, int32_t* code);
    // 1 when a code waits for the table, 0 when not, -1 on failure.
    int injectedWaiting(int32_t table);
    bool inject(int32_t table, int32_t code);

    bool journalAdd(MidwareJournal kind, int32_t table);
    bool journalRead(MidwareJournal kind, std::vector<MidwareJournalEntry>* entries);

    // 1 found, 0 none stored yet, -1 failure.
    int portStatGet(uint32_t port, std::string* block);
    bool portStatPut(uint32_t port, const std::string& block);

private:
    bool run(const char* sql);
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_ = nullptr;
    bool open_ = false;
    bool write_;
};

// Closes the process's connection; the next transaction opens it again.
void midwareDbClose();

#endif
