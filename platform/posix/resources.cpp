// SPDX-License-Identifier: MIT
// Modules loaded as data files and the resources found in them. The file is
// read whole and parsed once (image_file.h); lookups ask the parse.
//
// Modules live behind a handle table, as threads do: handle values grow
// monotonically and are never handed out twice. A resource handle is a value
// that its module recorded when FindResourceA found the resource, so a handle
// from another module, a freed module or nowhere is refused without being
// dereferenced.
#include "platform/posix/resources.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/posix/handle_table.h"
#include "platform/posix/image_file.h"
#include "platform/posix/kernel.h"

namespace {

using quor::posix::ImageFile;
using quor::posix::ResourceData;
using quor::posix::ResourceKey;

// "#id" as Windows reads it: leading blanks and a sign are skipped, decimal
// digits are read up to the first other character (none reads as 0) in 32-bit
// arithmetic, and a value beyond 16 bits is refused.
bool ParseHashId(const unsigned char* text, uint32_t& id) {
    while (*text != 0 && *text <= ' ') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    if (negative) value = 0u - value;
    if (value > 0xFFFF) return false;
    id = value;
    return true;
}

// A resource type or name as FindResourceA takes it: a string, "#id" or an id
// carried in the pointer. False (ERROR_INVALID_PARAMETER) for an "#id" beyond
// 16 bits.
bool MakeKey(LPCSTR text, ResourceKey& key) {
    if (IS_INTRESOURCE(text)) {
        key = ResourceKey::ById(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(text)));
        return true;
    }
    if (text[0] == '#') return ParseHashId(reinterpret_cast<const unsigned char*>(text) + 1, key.id);
    key = ResourceKey::ByName(text, std::strlen(text));
    return true;
}

struct Module {
    ImageFile file;
    std::mutex mutex;
    std::map<uint64_t, uintptr_t> handleOfEntry;                // guarded by mutex
    std::unordered_map<uintptr_t, ResourceData> foundByHandle;  // guarded by mutex
};

using ModulePtr = std::shared_ptr<Module>;

// Module handle values are odd, as Windows marks the handles of modules
// loaded as data files.
using ModuleTable = quor::posix::HandleTable<Module>;

ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable(0x10001);  // never destroyed: a host may free modules during exit
    return *table;
}

std::atomic<uintptr_t> g_lastResource{0x20000};

// The handle that `module` gives the resource: the same one every time the
// same resource is found, as on Windows. Null when memory runs out.
HRSRC RecordResource(Module& module, const ResourceData& found) {
    std::lock_guard<std::mutex> guard(module.mutex);
    auto known = module.handleOfEntry.end();
    try {
        bool fresh = false;
        std::tie(known, fresh) = module.handleOfEntry.try_emplace(found.entry, 0);
        if (!fresh) return reinterpret_cast<HRSRC>(known->second);
        const uintptr_t handle = g_lastResource.fetch_add(8) + 8;
        module.foundByHandle.emplace(handle, found);
        known->second = handle;
        return reinterpret_cast<HRSRC>(handle);
    } catch (...) {
        if (known != module.handleOfEntry.end() && known->second == 0) module.handleOfEntry.erase(known);
        return nullptr;
    }
}

// The resource that `handle` names in `module`, if the module gave it out.
bool LookUpResource(HMODULE handle, HRSRC resource, ModulePtr& module, ResourceData& found) {
    module = Table().Find(handle);
    if (!module) return false;
    std::lock_guard<std::mutex> guard(module->mutex);
    auto it = module->foundByHandle.find(reinterpret_cast<uintptr_t>(resource));
    if (it == module->foundByHandle.end()) return false;
    found = it->second;
    return true;
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags) {
    if (file != nullptr || path == nullptr || *path == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD known = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
    if ((flags & ~known) != 0 || (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE)) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    ModulePtr module;
    try {
        module = std::make_shared<Module>();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const DWORD error = quor::posix::ReadImageFile(path, module->file);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    try {
        return static_cast<HMODULE>(Table().Insert(std::move(module)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (Table().Erase(module)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HRSRC WINAPI FindResourceA(HMODULE handle, LPCSTR name, LPCSTR type) {
    ResourceKey nameKey, typeKey;
    if (!MakeKey(name, nameKey) || !MakeKey(type, typeKey)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (handle == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    ModulePtr module = Table().Find(handle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ResourceData found;
    const DWORD error = module->file.image.FindResource(nameKey, typeKey, found);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    HRSRC resource = RecordResource(*module, found);
    if (resource == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return resource;
}

DWORD WINAPI SizeofResource(HMODULE handle, HRSRC resource) {
    ModulePtr module;
    ResourceData found;
    if (!LookUpResource(handle, resource, module, found)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found.size;
}

HGLOBAL WINAPI LoadResource(HMODULE handle, HRSRC resource) {
    ModulePtr module;
    ResourceData found;
    if (!LookUpResource(handle, resource, module, found)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The bytes stay where the module holds them until FreeLibrary.
    return module->file.bytes.get() + found.offset;
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }
}
