// SPDX-License-Identifier: MIT
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/fault.h"
#include "platform/posix/errors.h"
#include "platform/posix/kernel.h"

namespace quor::posix {

enum RegistryStore::Statement : int {
    kBegin,
    kBeginWrite,
    kCommit,
    kRollback,
    kKeyExists,
    kFindChild,
    kInsertKey,
    kHasChild,
    kDeleteKeyRow,
    kDeleteKeyValues,
    kQueryValue,
    kSetValue,
    kDeleteValue,
    kKeyAt,
    kKeyAfter,
    kValueAt,
    kValueAfter,
    kParentOf,
    kStatementCount
};

namespace {

// How long a writer waits for the writers of other processes before it gives up.
constexpr int kBusyMilliseconds = 10000;
constexpr int kSchemaVersion = 1;
// The deepest a key may lie below its root, as on Windows: whoever walks a
// tree recursively (CRegKey's DeleteSubKeys) stays within a bounded stack.
constexpr int kMaxDepth = 512;

// Key names and value names compare as SQLite's NOCASE does: ASCII letters
// folded to lower case. Key ids grow without reuse (AUTOINCREMENT); value row
// ids only need to grow past every existing row, which keeps creation order.
const char* const kSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "CREATE INDEX IF NOT EXISTS registry_values_order ON registry_values(key, id);"
    "INSERT OR IGNORE INTO registry_keys(id, parent, name) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE'),"
    " (4, 0, 'HKEY_USERS'), (5, 0, 'HKEY_CURRENT_CONFIG');"
    "PRAGMA user_version = 1;"
    "COMMIT;";

const char* const kStatementText[] = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT 1 FROM registry_keys WHERE id = ?1",
    "SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2",
    "INSERT INTO registry_keys(parent, name) VALUES(?1, ?2)",
    "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1",
    "DELETE FROM registry_keys WHERE id = ?1",
    "DELETE FROM registry_values WHERE key = ?1",
    "SELECT type, data FROM registry_values WHERE key = ?1 AND name = ?2",
    ("INSERT INTO registry_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
     " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data"),
    "DELETE FROM registry_values WHERE key = ?1 AND name = ?2",
    "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2",
    "SELECT name FROM registry_keys WHERE parent = ?1 AND name > ?2 ORDER BY name LIMIT 1",
    "SELECT id, name, type, data FROM registry_values WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT id, name, type, data FROM registry_values WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT 1",
    "SELECT parent FROM registry_keys WHERE id = ?1",
};

// What an injected failure of a statement returns: an I/O error with an
// extended code that SQLite itself never gives, so that it maps to
// ERROR_REGISTRY_IO_FAILED whatever the system's last reason was.
constexpr int kInjectedIoError = SQLITE_IOERR | (0xFF << 8);

// A status that never leaves the store: the file does not exist (or holds
// nothing yet), so a read answers as an empty registry would.
constexpr LSTATUS kNoFile = -1;

// The size that the write-ahead log is cut back to after a checkpoint while the
// file is open, and how many pages it may grow by before one; it is removed
// when the file closes.
constexpr int kLogLimitBytes = 1 << 20;
constexpr int kCheckpointPages = 256;

// SQLite's result codes as registry status codes, in one place. `systemError`
// is the errno behind a failed open or I/O call, where SQLite kept one.
LSTATUS StatusOf(int code, int systemError) {
    switch (code & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_SHARING_VIOLATION;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_CORRUPT:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_NOTADB:
        case SQLITE_SCHEMA:
            return ERROR_BADDB;
        case SQLITE_TOOBIG:  // a value longer than the file format takes
            return ERROR_INVALID_PARAMETER;
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            switch (systemError) {
                case ENOSPC:
                case EDQUOT:
                    return ERROR_DISK_FULL;
                case EACCES:
                case EPERM:
                case EROFS:
                    return ERROR_ACCESS_DENIED;
                case ENOENT:
                case ENOTDIR:
                    return ERROR_PATH_NOT_FOUND;
                case ENOMEM:
                    return ERROR_NOT_ENOUGH_MEMORY;
                default:
                    return ERROR_REGISTRY_IO_FAILED;
            }
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// What a call on a store without a file answers: a root is an empty tree
// (`forRoot`); any other key was in a file that is gone.
LSTATUS Absent(KeyId key, LSTATUS forRoot) {
    return key >= kClassesRootId && key <= kCurrentConfigId ? forRoot : LSTATUS(ERROR_KEY_DELETED);
}

// Every store of the process, so that exit can close their files.
std::mutex& LiveMutex() {
    static auto* mutex = new std::mutex();  // never destroyed: stores may go during exit
    return *mutex;
}
std::vector<RegistryStore*>& LiveStores() {
    static auto* stores = new std::vector<RegistryStore*>();
    return *stores;
}

// Closes every store's file when the process exits normally or the library is
// unloaded, so that the log is folded back even for keys the host never closed.
struct CloseAtExit {
    ~CloseAtExit() { RegistryStore::CloseAll(); }
} g_closeAtExit;

// A prepared statement for one use: reset when the scope ends, which also
// ends the life of every column it handed out.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Use() { sqlite3_reset(m_statement); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(int index, int64_t value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    // An empty name binds as empty text, never as NULL.
    Use& Bind(int index, std::string_view text) {
        sqlite3_bind_text(m_statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
        return *this;
    }
    Use& BindBlob(int index, const BYTE* data, DWORD size) {
        static const BYTE kNothing = 0;
        sqlite3_bind_blob64(m_statement, index, size != 0 ? data : &kNothing, size, SQLITE_STATIC);
        return *this;
    }
    // A statement that only reads (transaction control included) can be made
    // to fail at the read site, one that changes the file at the write site.
    int Step() {
        const bool reads = sqlite3_stmt_readonly(m_statement) != 0;
        if (fault::Hit(reads ? fault::Site::RegistryRead : fault::Site::RegistryWrite)) return kInjectedIoError;
        return sqlite3_step(m_statement);
    }
    // For the steps that must not fail on their own account: a rollback, and
    // a commit whose failure the caller injects itself.
    int StepAlways() { return sqlite3_step(m_statement); }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string_view Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string_view();
    }
    const void* Blob(int column) const { return sqlite3_column_blob(m_statement, column); }
    DWORD Bytes(int column) const { return static_cast<DWORD>(sqlite3_column_bytes(m_statement, column)); }

private:
    sqlite3_stmt* m_statement;
};

}  // namespace

// One transaction: a read (deferred) or a write (the write lock taken at
// once, so that it never has to be upgraded while another process writes).
// Rolled back unless committed.
class RegistryStore::Transaction {
public:
    Transaction(RegistryStore& store, bool write) : m_store(store), m_write(write) {
        Use begin(store.Get(write ? kBeginWrite : kBegin));
        m_status = store.Done(begin.Step());
        m_open = m_status == ERROR_SUCCESS;
    }
    ~Transaction() {
        if (m_open) Use(m_store.Get(kRollback)).StepAlways();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    LSTATUS Status() const { return m_status; }

    // Commits; a failed commit is rolled back. The commit of a change is where
    // its bytes reach the file: a failure injected there is a write's.
    LSTATUS Commit() {
        Use commit(m_store.Get(kCommit));
        const int code = !m_write                                 ? commit.Step()
                         : fault::Hit(fault::Site::RegistryWrite) ? kInjectedIoError
                                                                  : commit.StepAlways();
        const LSTATUS status = m_store.Done(code);
        m_open = status != ERROR_SUCCESS;
        return status;
    }

private:
    RegistryStore& m_store;
    const bool m_write;
    LSTATUS m_status = ERROR_SUCCESS;
    bool m_open = false;
};

RegistryStore::RegistryStore(StoreLocation location) : m_location(std::move(location)) {}

RegistryStore::~RegistryStore() {
    {
        std::lock_guard<std::mutex> guard(LiveMutex());
        std::vector<RegistryStore*>& live = LiveStores();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    Close();
}

std::shared_ptr<RegistryStore> RegistryStore::Make(const StoreLocation& location) noexcept {
    try {
        std::shared_ptr<RegistryStore> store(new RegistryStore(location));
        std::lock_guard<std::mutex> guard(LiveMutex());
        LiveStores().push_back(store.get());
        return store;
    } catch (...) {
        return nullptr;
    }
}

void RegistryStore::Close() noexcept {
    for (sqlite3_stmt* statement : m_statements) sqlite3_finalize(statement);
    m_statements.clear();
    // The last connection to the file folds the log back and removes it.
    if (m_db != nullptr) sqlite3_close(m_db);
    m_db = nullptr;
    m_keyCursor.valid = false;
    m_valueCursor.valid = false;
}

void RegistryStore::CloseAll() noexcept {
    std::lock_guard<std::mutex> guard(LiveMutex());
    for (RegistryStore* store : LiveStores()) {
        std::lock_guard<std::mutex> storeGuard(store->m_mutex);
        store->Close();
    }
}

LSTATUS RegistryStore::Error(int code) const {
    return StatusOf(code, m_db != nullptr && code != kInjectedIoError ? sqlite3_system_errno(m_db) : 0);
}

LSTATUS RegistryStore::Done(int code) const { return code == SQLITE_DONE ? ERROR_SUCCESS : Error(code); }

LSTATUS RegistryStore::MakeFile() {
    const std::string& file = m_location.file;
    const std::string& base = m_location.base;
    if (!base.empty()) {
        // The base (a home or data folder) is the user's, never made here.
        struct stat status;
        if (stat(base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return ERROR_PATH_NOT_FOUND;
        for (size_t slash = file.find('/', base.size() + 1); slash != std::string::npos;
             slash = file.find('/', slash + 1)) {
            if (mkdir(file.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
                return errno == ENOENT ? ERROR_PATH_NOT_FOUND : LSTATUS(ErrorFromErrno(errno));
            }
        }
    }
    // Made here rather than by SQLite, so that it is private to its owner from
    // the start; SQLite gives its log files the same mode.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : LSTATUS(ErrorFromErrno(errno));
    close(fd);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Connect(bool create) {
    if (m_db != nullptr) return ERROR_SUCCESS;
    struct stat status;
    if (stat(m_location.file.c_str(), &status) != 0) {
        // A path through a missing folder, or through a file, holds no store
        // either; a write then says which (MakeFile).
        if (errno != ENOENT && errno != ENOTDIR) return LSTATUS(ErrorFromErrno(errno));
        if (!create) return kNoFile;
        if (LSTATUS made = MakeFile()) return made;
    } else if (S_ISDIR(status.st_mode)) {
        return ERROR_ACCESS_DENIED;
    }
    if (fault::Hit(fault::Site::RegistryOpen)) return ERROR_REGISTRY_IO_FAILED;
    // A file that the user may read but not write opens for reading only.
    const int opened =
        sqlite3_open_v2(m_location.file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    LSTATUS result = opened == SQLITE_OK ? Initialise(create) : Error(opened);
    if (result == ERROR_SUCCESS) result = Prepare();
    if (result != ERROR_SUCCESS) Close();
    return result;
}

LSTATUS RegistryStore::Initialise(bool create) {
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The schema's version, and whether the file holds tables of another
    // program's: both read in one statement, so a file that is not a database
    // at all fails here.
    sqlite3_stmt* query = nullptr;
    int code = sqlite3_prepare_v2(
        m_db, "SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)", -1, &query,
        nullptr);
    int version = 0;
    int64_t objects = 0;
    if (code == SQLITE_OK) {
        code = sqlite3_step(query);
        if (code == SQLITE_ROW) {
            version = sqlite3_column_int(query, 0);
            objects = sqlite3_column_int64(query, 1);
        }
    }
    sqlite3_finalize(query);
    if (code != SQLITE_ROW) return Error(code);
    if (version > kSchemaVersion) return ERROR_BADDB;      // written by a later layer: left alone
    if (version == 0 && objects != 0) return ERROR_BADDB;  // another program's database
    const bool readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    if (version == 0 && !create) return kNoFile;  // an empty file holds no key yet
    if (version == 0 && readOnly) return ERROR_ACCESS_DENIED;
    // Write-ahead logging: readers and the one writer do not block each other,
    // and a commit appends to the log without waiting for the disk
    // (synchronous=NORMAL), which a process crash cannot undo. The log is
    // folded back into the file at checkpoints and when the file closes.
    // Full auto-vacuum (set before the first table) gives freed pages back, so
    // the file shrinks when keys and values go.
    const char* const settings =
        version == 0 ? "PRAGMA auto_vacuum = FULL; PRAGMA journal_mode = WAL;" : "PRAGMA journal_mode = WAL;";
    if (!readOnly && (code = sqlite3_exec(m_db, settings, nullptr, nullptr, nullptr))) return Error(code);
    const std::string limits =
        "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = " + std::to_string(kLogLimitBytes) +
        "; PRAGMA wal_autocheckpoint = " + std::to_string(kCheckpointPages) + ";";
    if ((code = sqlite3_exec(m_db, limits.c_str(), nullptr, nullptr, nullptr))) return Error(code);
    if (version == kSchemaVersion) return ERROR_SUCCESS;
    code = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        const LSTATUS status = Error(code);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Prepare() {
    static_assert(sizeof kStatementText / sizeof kStatementText[0] == kStatementCount);
    try {
        m_statements.assign(kStatementCount, nullptr);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    for (int i = 0; i < kStatementCount; ++i) {
        const int code =
            sqlite3_prepare_v3(m_db, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &m_statements[i], nullptr);
        if (code != SQLITE_OK) return Error(code);
    }
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::DataVersion() const {
    // Changes with every commit to the file, by this connection or another; read
    // inside a transaction, it names the state that the transaction sees.
    unsigned int version = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

LSTATUS RegistryStore::KeyExists(KeyId key) {
    Use use(Get(kKeyExists));
    const int code = use.Bind(1, key).Step();
    if (code == SQLITE_ROW) return ERROR_SUCCESS;
    return code == SQLITE_DONE ? LSTATUS(ERROR_KEY_DELETED) : Error(code);
}

LSTATUS RegistryStore::FindChild(KeyId parent, std::string_view name, KeyId& child) {
    Use use(Get(kFindChild));
    const int code = use.Bind(1, parent).Bind(2, name).Step();
    if (code == SQLITE_ROW) {
        child = use.Int(0);
        return ERROR_SUCCESS;
    }
    return code == SQLITE_DONE ? LSTATUS(ERROR_FILE_NOT_FOUND) : Error(code);
}

LSTATUS RegistryStore::Depth(KeyId key, int& depth) {
    depth = 0;
    while (key > kCurrentConfigId && depth <= kMaxDepth) {
        Use use(Get(kParentOf));
        const int code = use.Bind(1, key).Step();
        if (code != SQLITE_ROW) return code == SQLITE_DONE ? LSTATUS(ERROR_BADDB) : Error(code);
        key = use.Int(0);
        ++depth;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::FindKey(KeyId start, const std::vector<std::string_view>& names, bool create, KeyId& found) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(create)) {
        if (status != kNoFile) return status;
        if (Absent(start, ERROR_SUCCESS) != ERROR_SUCCESS) return ERROR_KEY_DELETED;
        if (!names.empty()) return ERROR_FILE_NOT_FOUND;
        found = start;  // a root exists in every registry, an empty one too
        return ERROR_SUCCESS;
    }
    Transaction transaction(*this, create);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(start)) return status;
    KeyId at = start;
    int depth = -1;  // of `at`, counted when a key is first made
    for (std::string_view name : names) {
        KeyId child = 0;
        LSTATUS status = FindChild(at, name, child);
        if (status == ERROR_FILE_NOT_FOUND && create) {
            if (depth < 0 && (status = Depth(at, depth))) return status;
            if (++depth > kMaxDepth) return ERROR_INVALID_PARAMETER;
            Use insert(Get(kInsertKey));
            status = Done(insert.Bind(1, at).Bind(2, name).Step());
            child = sqlite3_last_insert_rowid(m_db);
        } else {
            depth = depth < 0 ? depth : depth + 1;
        }
        if (status) return status;
        at = child;
    }
    if (LSTATUS status = transaction.Commit()) return status;
    found = at;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::DeleteKey(KeyId start, const std::vector<std::string_view>& names) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(false)) {
        return status != kNoFile ? status : Absent(start, names.empty() ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    }
    Transaction transaction(*this, true);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(start)) return status;
    KeyId target = start;
    for (std::string_view name : names) {
        if (LSTATUS status = FindChild(target, name, target)) return status;
    }
    if (target <= kCurrentConfigId) return ERROR_ACCESS_DENIED;  // the roots stay
    {
        Use children(Get(kHasChild));
        const int code = children.Bind(1, target).Step();
        if (code == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        if (code != SQLITE_DONE) return Error(code);
    }
    if (LSTATUS status = Done(Use(Get(kDeleteKeyValues)).Bind(1, target).Step())) return status;
    if (LSTATUS status = Done(Use(Get(kDeleteKeyRow)).Bind(1, target).Step())) return status;
    return transaction.Commit();
}

LSTATUS RegistryStore::QueryValue(KeyId key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(false)) return status != kNoFile ? status : Absent(key, ERROR_FILE_NOT_FOUND);
    Transaction transaction(*this, false);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(key)) return status;
    Use use(Get(kQueryValue));
    const int code = use.Bind(1, key).Bind(2, name).Step();
    if (code == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (code != SQLITE_ROW) return Error(code);
    const void* stored = use.Blob(1);
    const DWORD bytes = use.Bytes(1);
    if (type != nullptr) *type = static_cast<DWORD>(use.Int(0));
    if (data != nullptr) {
        if (*size < bytes) {
            *size = bytes;
            return ERROR_MORE_DATA;
        }
        if (bytes != 0) std::memcpy(data, stored, bytes);
    }
    if (size != nullptr) *size = bytes;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(true)) return status;
    Transaction transaction(*this, true);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(key)) return status;
    Use use(Get(kSetValue));
    if (LSTATUS status = Done(use.Bind(1, key).Bind(2, name).Bind(3, type).BindBlob(4, data, size).Step())) {
        return status;
    }
    return transaction.Commit();
}

LSTATUS RegistryStore::DeleteValue(KeyId key, std::string_view name) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(false)) return status != kNoFile ? status : Absent(key, ERROR_FILE_NOT_FOUND);
    Transaction transaction(*this, true);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(key)) return status;
    if (LSTATUS status = Done(Use(Get(kDeleteValue)).Bind(1, key).Bind(2, name).Step())) return status;
    if (sqlite3_changes(m_db) == 0) return ERROR_FILE_NOT_FOUND;
    return transaction.Commit();
}

LSTATUS RegistryStore::EnumKey(KeyId key, DWORD index, char* name, DWORD capacity) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(false)) return status != kNoFile ? status : Absent(key, ERROR_NO_MORE_ITEMS);
    Transaction transaction(*this, false);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(key)) return status;
    const uint32_t version = DataVersion();
    Cursor& cursor = m_keyCursor;
    const bool next = cursor.Precedes(key, index, version);
    Use use(Get(next ? kKeyAfter : kKeyAt));
    use.Bind(1, key);
    if (next) {
        use.Bind(2, std::string_view(cursor.name));
    } else {
        use.Bind(2, int64_t(index));
    }
    const int code = use.Step();
    if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (code != SQLITE_ROW) return Error(code);
    const std::string_view found = use.Text(0);
    cursor.valid = false;
    cursor.name.assign(found.data(), found.size());
    cursor.MoveTo(key, index, version);
    if (found.size() + 1 > capacity) return ERROR_MORE_DATA;
    std::memcpy(name, found.data(), found.size());
    name[found.size()] = '\0';
    return transaction.Commit();
}

LSTATUS RegistryStore::EnumValue(KeyId key, DWORD index, char* name, DWORD* nameSize, DWORD* type, BYTE* data,
                                 DWORD* dataSize) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (LSTATUS status = Connect(false)) return status != kNoFile ? status : Absent(key, ERROR_NO_MORE_ITEMS);
    Transaction transaction(*this, false);
    if (LSTATUS status = transaction.Status()) return status;
    if (LSTATUS status = KeyExists(key)) return status;
    const uint32_t version = DataVersion();
    Cursor& cursor = m_valueCursor;
    const bool next = cursor.Precedes(key, index, version);
    Use use(Get(next ? kValueAfter : kValueAt));
    use.Bind(1, key).Bind(2, next ? cursor.row : int64_t(index));
    const int code = use.Step();
    if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (code != SQLITE_ROW) return Error(code);
    cursor.row = use.Int(0);
    cursor.MoveTo(key, index, version);
    const std::string_view found = use.Text(1);
    const DWORD bytes = use.Bytes(3);
    if (found.size() + 1 > *nameSize) return ERROR_MORE_DATA;
    if (data != nullptr && *dataSize < bytes) {
        *dataSize = bytes;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, found.data(), found.size());
    name[found.size()] = '\0';
    *nameSize = static_cast<DWORD>(found.size());
    if (type != nullptr) *type = static_cast<DWORD>(use.Int(2));
    if (data != nullptr && bytes != 0) std::memcpy(data, use.Blob(3), bytes);
    if (dataSize != nullptr) *dataSize = bytes;
    return transaction.Commit();
}

}  // namespace quor::posix
