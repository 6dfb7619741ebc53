#include "platform/midware/midwaredb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/common/pfdir.h"
#include "platform/common/pfhex.h"

namespace {

constexpr int BUSY_TIMEOUT_MS = 10000;

constexpr const char* CREATE_SQL =
    "CREATE TABLE IF NOT EXISTS rows(view INTEGER NOT NULL, table_id INTEGER NOT NULL, key BLOB NOT NULL,"
    " row BLOB NOT NULL, PRIMARY KEY(view, table_id, key)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS notify_journal(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " table_id INTEGER NOT NULL, at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS save_journal(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " table_id INTEGER NOT NULL, at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS port_counters(port INTEGER PRIMARY KEY, block BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS injected(table_id INTEGER PRIMARY KEY, code INTEGER NOT NULL);";

std::mutex connectionLock;

// The process's connection and its statements, compiled once and kept: a
// request must not pay for compiling the same SQL again.
struct Connection {
    sqlite3* db = nullptr;
    // Opened for reading only, for one transaction.
    bool readOnly = false;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    // The same statements found by the address of their fixed text, so that
    // the SQL of a request (transaction control included) is neither copied
    // nor hashed again.
    std::unordered_map<const char*, sqlite3_stmt*> fixed;

    sqlite3_stmt* statement(const std::string& sql)
    {
        auto found = statements.find(sql);
        if (found != statements.end()) {
            return found->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements.emplace(sql, stmt);
        return stmt;
    }

    sqlite3_stmt* statement(const char* sql)
    {
        auto found = fixed.find(sql);
        if (found != fixed.end()) {
            return found->second;
        }
        sqlite3_stmt* stmt = statement(std::string(sql));
        if (stmt != nullptr) {
            fixed.emplace(sql, stmt);
        }
        return stmt;
    }

    void close()
    {
        for (auto& entry : statements) {
            sqlite3_finalize(entry.second);
        }
        statements.clear();
        fixed.clear();
        sqlite3_close(db);
        db = nullptr;
        readOnly = false;
    }
};

Connection connection;

// What was last said about the store not opening: said once, and again only
// when the cause changes or the store opened in between.
std::string reported;

void report(const std::string& text)
{
    if (text != reported) {
        std::fprintf(stderr, "midware: configuration store %s\n", text.c_str());
        reported = text;
    }
}

// SQLite's message, and the system's when a system call failed under it.
std::string failure(sqlite3* db)
{
    if (db == nullptr) {
        return "out of memory";
    }
    std::string text = sqlite3_errmsg(db);
    int error = sqlite3_system_errno(db);
    return error != 0 ? text + " (" + std::strerror(error) + ")" : text;
}

// Opens the database for reading and writing, made 0600 in a private state
// folder, in WAL mode so that readers in other processes never wait for a
// writer. The WAL is folded back into the database by the commit that brings
// it to 8 pages (a passive checkpoint) and starts over at the next write, so
// it stays a few pages long however many writes come, and the database grows
// only with its rows; a WAL a reader kept from starting over is cut back to
// 48 KiB when it does. Every commit is synced before it returns, and a
// checkpoint syncs the database before the WAL may start over, so no
// acknowledged write depends on pages a crash or power loss can take.
sqlite3* openReadWrite(const std::string& path, std::string* reason)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    close(fd);
    sqlite3* db = nullptr;
    // The connection is only ever used under connectionLock, so SQLite's own
    // per-call mutex would only be taken and released again for nothing.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     " PRAGMA wal_autocheckpoint=8; PRAGMA journal_size_limit=49152;",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, CREATE_SQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *reason = failure(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Whether a WAL beside the database may hold writes its file does not.
bool walLeft(const std::string& path)
{
    struct stat st;
    return stat((path + "-wal").c_str(), &st) == 0 ? st.st_size > 0 : errno != ENOENT;
}

// Opens the database for reading only; nullptr when not even a read works.
// Sharing the WAL's index with its writers when it can be had; else (it can
// be neither opened nor made, so no writer of this user can be at work) as a
// file that does not change while it is read, but only when no WAL is left:
// read that way the WAL is passed over, and the values last acknowledged
// with it.
sqlite3* openReadOnly(const std::string& path, std::string* reason)
{
    std::string uri = "file:";
    for (char c : path) {
        bool special = c == '%' || c == '?' || c == '#';
        uri += special ? "%" + pfHexFormat(reinterpret_cast<const uint8_t*>(&c), 1) : std::string(1, c);
    }
    uri += "?immutable=1";
    for (const std::string& name : {path, uri}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(name.c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK &&
            sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
            return db;
        }
        int code = db != nullptr ? sqlite3_errcode(db) : SQLITE_NOMEM;
        *reason = failure(db);
        sqlite3_close(db);
        if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) {
            break;
        }
        if (walLeft(path)) {
            *reason += ", and its WAL is left without the index it is read through";
            break;
        }
    }
    return nullptr;
}

// The process's connection for one transaction. The read-write one is kept;
// when the store cannot be written, each read transaction opens one that
// reads it (and a write gets none), so the store is tried again every time
// and the process writes once it can, or reads what others wrote meanwhile.
sqlite3* openConnection(bool write)
{
    if (connection.db != nullptr) {
        return connection.db;
    }
    std::string dir = pfStateDir();
    std::string path = midwareDbPath();
    if (!pfPrivateDirReady(dir)) {
        report(path + " not opened: its folder is missing, not this user's or open to others");
        return nullptr;
    }
    std::string why;
    connection.db = openReadWrite(path, &why);
    if (connection.db != nullptr) {
        reported.clear();
        return connection.db;
    }
    std::string readWhy;
    sqlite3* db = openReadOnly(path, &readWhy);
    if (db == nullptr) {
        report(path + " cannot be opened for writing: " + why + "; nor read: " + readWhy);
        return nullptr;
    }
    report(path + " cannot be opened for writing: " + why + "; reads are served from it");
    if (write) {
        sqlite3_close(db);
        return nullptr;
    }
    connection.db = db;
    connection.readOnly = true;
    return db;
}

const char* journalTable(MidwareJournal kind)
{
    return kind == MidwareJournal::notify ? "notify_journal" : "save_journal";
}

// One use of a kept statement: reset and unbound when the use ends, so the
// next use starts clean and no read stays open.
class Statement {
public:
    explicit Statement(const std::string& sql) : stmt_(connection.statement(sql)) {}
    // sql is a fixed text that lives as long as the program.
    explicit Statement(const char* sql) : stmt_(connection.statement(sql)) {}
    ~Statement()
    {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& blob)
    {
        sqlite3_bind_blob(stmt_, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return ok() ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string blob(int column)
    {
        const void* data = sqlite3_column_blob(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
    }
    std::string text(int column)
    {
        const unsigned char* t = sqlite3_column_text(stmt_, column);
        return t != nullptr ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

int64_t viewNumber(MidwareView view)
{
    return static_cast<int64_t>(view);
}

}  // namespace

std::string midwareDbPath()
{
    return pfStateDir() + "/midware.db";
}

MidwareTxn::MidwareTxn(bool write) : lock_(connectionLock), write_(write)
{
    db_ = openConnection(write);
    open_ = db_ != nullptr && run(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

MidwareTxn::~MidwareTxn()
{
    if (open_) {
        run("ROLLBACK");
    }
    if (connection.readOnly) {
        connection.close();
    }
}

// Transaction control through kept statements too: compiling "BEGIN" and
// "COMMIT" again cost a request more than its read.
bool MidwareTxn::run(const char* sql)
{
    Statement s(sql);
    return s.step() == SQLITE_DONE;
}

bool MidwareTxn::commit()
{
    if (!open_) {
        return false;
    }
    open_ = false;
    if (run("COMMIT")) {
        return true;
    }
    run("ROLLBACK");
    return false;
}

int MidwareTxn::getRow(MidwareView view, int32_t table, const std::string& key, std::string* row)
{
    Statement s("SELECT row FROM rows WHERE view = ?1 AND table_id = ?2 AND key = ?3");
    s.bind(1, viewNumber(view)).bind(2, table).bind(3, key);
    int r = s.step();
    if (r == SQLITE_ROW) {
        *row = s.blob(0);
        return 1;
    }
    return r == SQLITE_DONE ? 0 : -1;
}

bool MidwareTxn::putRow(MidwareView view, int32_t table, const std::string& key, const std::string& row)
{
    Statement s("INSERT OR REPLACE INTO rows(view, table_id, key, row) VALUES(?1, ?2, ?3, ?4)");
    s.bind(1, viewNumber(view)).bind(2, table).bind(3, key).bind(4, row);
    return s.step() == SQLITE_DONE;
}

int MidwareTxn::deleteRow(MidwareView view, int32_t table, const std::string& key)
{
    Statement s("DELETE FROM rows WHERE view = ?1 AND table_id = ?2 AND key = ?3");
    s.bind(1, viewNumber(view)).bind(2, table).bind(3, key);
    if (s.step() != SQLITE_DONE) {
        return -1;
    }
    return sqlite3_changes(db_) > 0 ? 1 : 0;
}

int64_t MidwareTxn::countRows(MidwareView view, int32_t table)
{
    Statement s("SELECT count(*) FROM rows WHERE view = ?1 AND table_id = ?2");
    s.bind(1, viewNumber(view)).bind(2, table);
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

bool MidwareTxn::listRows(MidwareView view, int32_t table, std::vector<std::string>* rows)
{
    Statement s("SELECT row FROM rows WHERE view = ?1 AND table_id = ?2 ORDER BY key");
    s.bind(1, viewNumber(view)).bind(2, table);
    int r;
    while ((r = s.step()) == SQLITE_ROW) {
        rows->push_back(s.blob(0));
    }
    return r == SQLITE_DONE;
}

bool MidwareTxn::listTables(MidwareView view, std::vector<int32_t>* tables)
{
    Statement s("SELECT DISTINCT table_id FROM rows WHERE view = ?1 ORDER BY table_id");
    s.bind(1, viewNumber(view));
    int r;
    while ((r = s.step()) == SQLITE_ROW) {
        tables->push_back(static_cast<int32_t>(s.integer(0)));
    }
    return r == SQLITE_DONE;
}

int MidwareTxn::injectedWaiting(int32_t table)
{
    Statement s("SELECT 1 FROM injected WHERE table_id = ?1");
    s.bind(1, table);
    int r = s.step();
    return r == SQLITE_ROW ? 1 : r == SQLITE_DONE ? 0 : -1;
}

int MidwareTxn::takeInjected(int32_t table, int32_t* code)
{
    Statement s("DELETE FROM injected WHERE table_id = ?1 RETURNING code");
    s.bind(1, table);
    int r = s.step();
    if (r == SQLITE_ROW) {
        *code = static_cast<int32_t>(s.integer(0));
        return s.step() == SQLITE_DONE ? 1 : -1;
    }
    return r == SQLITE_DONE ? 0 : -1;
}

bool MidwareTxn::inject(int32_t table, int32_t code)
{
    Statement s("INSERT OR REPLACE INTO injected(table_id, code) VALUES(?1, ?2)");
    s.bind(1, table).bind(2, code);
    return s.step() == SQLITE_DONE;
}

bool MidwareTxn::journalAdd(MidwareJournal kind, int32_t table)
{
    std::string sql = std::string("INSERT INTO ") + journalTable(kind) +
                      "(table_id, at) VALUES(?1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
    Statement s(sql);
    s.bind(1, table);
    return s.step() == SQLITE_DONE;
}

bool MidwareTxn::journalRead(MidwareJournal kind, std::vector<MidwareJournalEntry>* entries)
{
    std::string sql = std::string("SELECT seq, table_id, at FROM ") + journalTable(kind) + " ORDER BY seq";
    Statement s(sql);
    int r;
    while ((r = s.step()) == SQLITE_ROW) {
        entries->push_back({s.integer(0), static_cast<int32_t>(s.integer(1)), s.text(2)});
    }
    return r == SQLITE_DONE;
}

int MidwareTxn::portStatGet(uint32_t port, std::string* block)
{
    Statement s("SELECT block FROM port_counters WHERE port = ?1");
    s.bind(1, port);
    int r = s.step();
    if (r == SQLITE_ROW) {
        *block = s.blob(0);
        return 1;
    }
    return r == SQLITE_DONE ? 0 : -1;
}

bool MidwareTxn::portStatPut(uint32_t port, const std::string& block)
{
    Statement s("INSERT OR REPLACE INTO port_counters(port, block) VALUES(?1, ?2)");
    s.bind(1, port).bind(2, block);
    return s.step() == SQLITE_DONE;
}

void midwareDbClose()
{
    std::lock_guard<std::mutex> guard(connectionLock);
    connection.close();
}
