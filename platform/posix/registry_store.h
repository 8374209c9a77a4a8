// SPDX-License-Identifier: MIT
// The registry's database: one SQLite file that holds every key and value of
// the five root trees. Each method is one transaction on the file (a write
// takes the file's write lock for its whole length), runs under the store's
// own mutex, and answers with a registry status code; SQLite's result codes are
// mapped to those in one place.
//
// The store opens its file when a call first needs it and closes it when the
// store is destroyed (its last handle closed and its last call returned) or
// the process exits: closing folds the write-ahead log back into the file and
// removes the log, so that between uses the file alone holds the registry.
// Only a write makes the file; a read of a store whose file does not exist
// answers as an empty registry and leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quor::posix {

// A key's row id. Ids are never used twice in one file, so a handle whose key
// was deleted can never reach a key made later.
using KeyId = int64_t;

// The rows of the predefined roots, made with the file.
constexpr KeyId kClassesRootId = 1;
constexpr KeyId kCurrentUserId = 2;
constexpr KeyId kLocalMachineId = 3;
constexpr KeyId kUsersId = 4;
constexpr KeyId kCurrentConfigId = 5;

// Where a store's file lies and which folders its first write may make.
struct StoreLocation {
    std::string file;
    // A folder that must exist already: the folders between it and the file
    // are made (mode 0700) by the first write. Empty: the file's own folder
    // must exist.
    std::string base;
};

class RegistryStore {
public:
    // A store of the file at `location`; nothing is opened or made yet. Null
    // when memory runs out.
    static std::shared_ptr<RegistryStore> Make(const StoreLocation& location) noexcept;
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& Path() const { return m_location.file; }

    // Closes the file, if open: the log is folded back into it and removed
    // when no other process has the file open. The next call opens it again.
    void Close() noexcept;
    // Closes every store of the process (at exit: see registry.cpp).
    static void CloseAll() noexcept;

    // Walks `names` down from `start`; with `create`, missing keys are made.
    // An empty list finds `start` itself.
    LSTATUS FindKey(KeyId start, const std::vector<std::string_view>& names, bool create, KeyId& found);
    // Deletes the key at `names` below `start` (`start` itself for none).
    LSTATUS DeleteKey(KeyId start, const std::vector<std::string_view>& names);
    LSTATUS QueryValue(KeyId key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
    LSTATUS SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
    LSTATUS DeleteValue(KeyId key, std::string_view name);
    // The sub-key at `index` in name order, copied with its terminator.
    LSTATUS EnumKey(KeyId key, DWORD index, char* name, DWORD capacity);
    // The value at `index` in creation order (see RegEnumValueA).
    LSTATUS EnumValue(KeyId key, DWORD index, char* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize);

private:
    enum Statement : int;
    class Transaction;

    // Where an enumeration stopped: the next index of the same key in the same
    // version of the file continues from there instead of counting again.
    struct Cursor {
        KeyId key = 0;
        DWORD index = 0;
        uint32_t version = 0;
        bool valid = false;
        int64_t row = 0;   // values: the row id at `index`
        std::string name;  // sub-keys: the name at `index`

        // Whether `index` of `key` is the entry right after this one, in the
        // same version of the file.
        bool Precedes(KeyId of, DWORD next, uint32_t in) const {
            return valid && key == of && version == in && index + 1 == next;
        }
        // Remembers `at` of `of` in version `in`; the caller sets row or name.
        void MoveTo(KeyId of, DWORD at, uint32_t in) {
            key = of;
            index = at;
            version = in;
            valid = true;
        }
    };

    explicit RegistryStore(StoreLocation location);
    // Opens the file when it is not open. Without `create` a missing file (or
    // an empty one) is kNoFile and nothing is made; with it the file is made.
    LSTATUS Connect(bool create);
    LSTATUS MakeFile();
    LSTATUS Prepare();
    LSTATUS Initialise(bool create);
    // The status of a failed SQLite call, with the system's reason where
    // SQLite keeps one.
    LSTATUS Error(int code) const;
    // The status of a statement that returns no row.
    LSTATUS Done(int code) const;
    sqlite3_stmt* Get(Statement statement) const { return m_statements[statement]; }
    LSTATUS KeyExists(KeyId key);
    LSTATUS FindChild(KeyId parent, std::string_view name, KeyId& child);
    // How many levels `key` lies below its root.
    LSTATUS Depth(KeyId key, int& depth);
    uint32_t DataVersion() const;

    const StoreLocation m_location;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
    std::mutex m_mutex;  // one call at a time on the connection
    Cursor m_keyCursor;
    Cursor m_valueCursor;
};

}  // namespace quor::posix
