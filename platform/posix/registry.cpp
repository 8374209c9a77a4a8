// SPDX-License-Identifier: MIT
// The registry calls of the POSIX layer: handles, roots and names are settled
// here; the keys and values live in the database of registry_store.h.
#include "platform/posix/registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/handle_table.h"
#include "platform/posix/home.h"
#include "platform/posix/kernel.h"
#include "platform/posix/registry_store.h"

namespace {

using quor::posix::KeyId;
using quor::posix::RegistryStore;

constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// What a handle names: a key of one database file. The handle keeps its file
// open even when the file that the roots name changes.
struct OpenKey {
    std::shared_ptr<RegistryStore> store;
    KeyId id = 0;
};

using KeyTable = quor::posix::HandleTable<OpenKey>;

KeyTable& Table() {
    // Values 3 modulo 4: no other handle of the layer has one, and none comes
    // near the roots at 0x80000000.
    static KeyTable* table = new KeyTable(0x30003);  // never destroyed: keys may be closed during exit
    return *table;
}

std::atomic<size_t> g_openKeys{0};

// The root that a predefined handle names; 0 for any other value. The 32-bit
// value is taken sign-extended, as the platform defines it, or zero-extended.
KeyId RootId(HKEY key) {
    const auto value = reinterpret_cast<uintptr_t>(key);
    const auto low = static_cast<uint32_t>(value);
    const auto extended = static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(low)));
    if (value != low && value != extended) return 0;
    switch (low) {
        case 0x80000000u:
            return quor::posix::kClassesRootId;
        case 0x80000001u:
            return quor::posix::kCurrentUserId;
        case 0x80000002u:
            return quor::posix::kLocalMachineId;
        case 0x80000003u:
            return quor::posix::kUsersId;
        case 0x80000005u:
            return quor::posix::kCurrentConfigId;
        default:
            return 0;
    }
}

// The database file that the roots name now (see registry.h), with the folder
// that must exist before it is made; an empty file when neither the variables
// nor the user database give a home.
quor::posix::StoreLocation RegistryLocation() {
    if (const char* file = std::getenv("QUOR_REGISTRY_FILE"); file != nullptr && *file != '\0') return {file, ""};
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        std::string base = data;
        quor::posix::DropTrailingSlashes(base);
        return {base + "/quor/registry.db", base};
    }
    // A relative $HOME is passed over, as a relative XDG_DATA_HOME is.
    std::string home;
    if (!quor::posix::HomeDirectory(quor::posix::RelativeHome::Skip, home)) return {};
    return {home + "/.local/share/quor/registry.db", home};
}

std::mutex g_storeMutex;
// The store of the file that the roots named last, while anything uses it:
// once its last handle is closed and its last call has returned, the store
// goes and its file is closed (see registry_store.h). Never destroyed, so that
// calls made during exit still find it.
std::weak_ptr<RegistryStore>& CurrentSlot() {
    static auto* slot = new std::weak_ptr<RegistryStore>();
    return *slot;
}

LSTATUS CurrentStore(std::shared_ptr<RegistryStore>& store) {
    const quor::posix::StoreLocation location = RegistryLocation();
    if (location.file.empty()) return ERROR_PATH_NOT_FOUND;
    std::lock_guard<std::mutex> guard(g_storeMutex);
    std::weak_ptr<RegistryStore>& slot = CurrentSlot();
    std::shared_ptr<RegistryStore> current = slot.lock();
    if (!current || current->Path() != location.file) {
        current = RegistryStore::Make(location);
        if (!current) return ERROR_NOT_ENOUGH_MEMORY;
        slot = current;
    }
    store = std::move(current);
    return ERROR_SUCCESS;
}

// The open key behind a handle.
LSTATUS Resolve(HKEY key, OpenKey& target) {
    if (const KeyId root = RootId(key)) {
        target.id = root;
        return CurrentStore(target.store);
    }
    std::shared_ptr<OpenKey> record = Table().Find(key);
    if (!record) return ERROR_INVALID_HANDLE;
    target = *record;
    return ERROR_SUCCESS;
}

// The names of a sub-key path; empty names (a trailing or doubled '\') are
// skipped.
LSTATUS SplitPath(const char* path, std::vector<std::string_view>& names) {
    if (path[0] == '\\') return ERROR_BAD_PATHNAME;
    const std::string_view text(path);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\\', start);
        if (end == std::string_view::npos) end = text.size();
        if (end - start > kMaxKeyName) return ERROR_INVALID_PARAMETER;
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

HKEY NewHandle(const OpenKey& key) {
    HKEY handle = static_cast<HKEY>(Table().Insert(std::make_shared<OpenKey>(key)));
    g_openKeys.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

std::string_view ValueName(const char* name) { return name != nullptr ? std::string_view(name) : std::string_view(); }

// Runs a call's body; an allocation that fails becomes a status, never an
// exception out of the layer.
template <class Body>
LSTATUS Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// RegOpenKeyA, RegOpenKeyExA and RegCreateKeyA: `sameForEmpty` gives back
// `key` itself for an empty path instead of a new handle.
LSTATUS OpenKeyAt(HKEY key, LPCSTR subKey, bool create, bool sameForEmpty, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Guarded([&]() -> LSTATUS {
        OpenKey base;
        if (LSTATUS status = Resolve(key, base)) return status;
        const bool empty = subKey == nullptr || *subKey == '\0';
        if (empty && sameForEmpty) {
            *result = key;
            return ERROR_SUCCESS;
        }
        std::vector<std::string_view> names;
        if (!empty) {
            if (LSTATUS status = SplitPath(subKey, names)) return status;
        }
        OpenKey opened{base.store, 0};
        if (LSTATUS status = base.store->FindKey(base.id, names, create, opened.id)) return status;
        *result = NewHandle(opened);
        return ERROR_SUCCESS;
    });
}

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return OpenKeyAt(key, subKey, false, true, result);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM, PHKEY result) {
    if (options != 0) return ERROR_INVALID_PARAMETER;
    return OpenKeyAt(key, subKey, false, false, result);
}

LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return OpenKeyAt(key, subKey, true, false, result);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    if (RootId(key) != 0) return ERROR_SUCCESS;
    if (!Table().Erase(key)) return ERROR_INVALID_HANDLE;
    g_openKeys.fetch_sub(1, std::memory_order_relaxed);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        return target.store->QueryValue(target.id, ValueName(name), type, data, size);
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (ValueName(name).size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    if (data == nullptr && size != 0) return ERROR_NOACCESS;
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        return target.store->SetValue(target.id, ValueName(name), type, data, size);
    });
}

LSTATUS WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD size) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        return target.store->EnumKey(target.id, index, name, size);
    });
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize) {
    if (name == nullptr || nameSize == nullptr || reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        return target.store->EnumValue(target.id, index, name, nameSize, type, data, dataSize);
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        std::vector<std::string_view> names;
        if (LSTATUS status = SplitPath(subKey, names)) return status;
        return target.store->DeleteKey(target.id, names);
    });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    return Guarded([&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS status = Resolve(key, target)) return status;
        return target.store->DeleteValue(target.id, ValueName(name));
    });
}

DWORD Quor_RegistryFile(char* buffer, DWORD size) {
    std::string file;
    try {
        file = RegistryLocation().file;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (file.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (buffer == nullptr || size <= file.size()) return static_cast<DWORD>(file.size() + 1);
    std::memcpy(buffer, file.c_str(), file.size() + 1);
    return static_cast<DWORD>(file.size());
}
}

namespace quor::posix {

size_t OpenRegistryKeyCount() noexcept { return g_openKeys.load(std::memory_order_relaxed); }

}  // namespace quor::posix
