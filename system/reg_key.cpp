// SPDX-License-Identifier: MIT
#include "system/reg_key.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/alloc.h"
#include "platform/win32.h"

namespace {

// Value buffers carry their capacity in front of them and a zero byte after
// it: an assignment can copy one whole, and a string read is always
// terminated even when its writer stored it without the zero. The front keeps
// the bytes aligned as the allocation was.
constexpr size_t kFront = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

char* NewValueBuffer(size_t capacity) {
    if (capacity > SIZE_MAX - kFront - 1) return nullptr;
    char* block = quor::NewArray<char>(kFront + capacity + 1);
    if (block == nullptr) return nullptr;
    std::memcpy(block, &capacity, sizeof capacity);
    block[kFront + capacity] = '\0';
    return block + kFront;
}

void FreeValueBuffer(char* buffer) {
    if (buffer != nullptr) delete[](buffer - kFront);
}

char* CopyValueBuffer(const char* buffer) {
    size_t capacity = 0;
    std::memcpy(&capacity, buffer - kFront, sizeof capacity);
    char* copy = NewValueBuffer(capacity);
    if (copy != nullptr) std::memcpy(copy, buffer, capacity + 1);
    return copy;
}

// The object made for a sub-key just opened. A call that gave back the parent's
// own handle (an empty name does) is replaced by a handle of the object's own,
// so that no handle has two owners; a handle that no object can take is closed.
CRegKey* AdoptSubKey(HKEY parent, HKEY opened) {
    if (opened == parent && RegOpenKeyExA(parent, "", 0, MAXIMUM_ALLOWED, &opened) != ERROR_SUCCESS) return nullptr;
    CRegKey* key = quor::NewObject<CRegKey>(opened);
    if (key == nullptr) RegCloseKey(opened);
    return key;
}

}  // namespace

CRegKey::CRegKey(HKEY key) : m_key(key), m_value(nullptr) {}

CRegKey::~CRegKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
    FreeValueBuffer(m_value);
}

CRegKey& CRegKey::operator=(const CRegKey& other) {
    if (this == &other) return *this;
    if (m_key != nullptr) RegCloseKey(m_key);
    m_key = nullptr;
    FreeValueBuffer(m_value);
    m_value = nullptr;
    // A handle and a buffer of its own: the two objects never close or free
    // the same one.
    HKEY own = nullptr;
    if (other.m_key != nullptr && RegOpenKeyExA(other.m_key, "", 0, MAXIMUM_ALLOWED, &own) == ERROR_SUCCESS) {
        m_key = own;
    }
    if (other.m_value != nullptr) m_value = CopyValueBuffer(other.m_value);
    return *this;
}

HKEY CRegKey::Key() { return m_key; }

CRegKey* CRegKey::GetSubKey(char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyA(m_key, name, &opened) != ERROR_SUCCESS) return nullptr;
    return AdoptSubKey(m_key, opened);
}

CRegKey* CRegKey::CreateSubKey(char* name) {
    HKEY opened = nullptr;
    if (RegCreateKeyA(m_key, name, &opened) != ERROR_SUCCESS) return nullptr;
    return AdoptSubKey(m_key, opened);
}

int CRegKey::SubKeyExists(char* name) {
    return RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
}

char* CRegKey::GetKeyData(char* name, ULONG* size) {
    DWORD stored = 0;
    if (RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &stored) != ERROR_SUCCESS) return nullptr;
    FreeValueBuffer(m_value);
    m_value = nullptr;
    if (stored == 0) return nullptr;
    m_value = NewValueBuffer(stored);
    if (m_value == nullptr) return nullptr;
    DWORD read = stored;
    const LONG status = RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(m_value), &read);
    if (size != nullptr) *size = read;
    if (status != ERROR_SUCCESS) return nullptr;
    m_value[read] = '\0';  // a value that shrank since the size was asked ends at its own length
    return m_value;
}

char* CRegKey::GetKeyString(char* name) {
    ULONG size = 0;
    return GetKeyData(name, &size);
}

ULONG CRegKey::GetKeyNum(char* name) {
    DWORD number = 0;
    DWORD capacity = sizeof number;
    // A value longer than 4 bytes fails the query, which leaves the buffer
    // undefined on Windows: it reads as 0 on every platform.
    if (RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &capacity) != ERROR_SUCCESS) {
        return 0;
    }
    return number;
}

int CRegKey::SetKeyString(char* name, char* text) {
    const int length = lstrlenA(text);
    if (RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(length) + 1) !=
        ERROR_SUCCESS) {
        return 0;
    }
    FreeValueBuffer(m_value);
    // The value is written either way; without memory for the copy the object
    // simply holds no buffer.
    m_value = NewValueBuffer(size_t(length) + 1);
    if (m_value != nullptr) lstrcpyA(m_value, text);
    return 1;
}

int CRegKey::SetKeyNum(char* name, ULONG number) {
    const DWORD value = number;
    return RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
}

int CRegKey::SetKeyData(char* name, ULONG* data, ULONG size) {
    return RegSetValueExA(m_key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(data), size) == ERROR_SUCCESS ? 1
                                                                                                                  : 0;
}

int CRegKey::EnumerateSubKeys(ULONG index, char* name, ULONG size) {
    return RegEnumKeyA(m_key, index, name, size) == ERROR_SUCCESS ? 1 : 0;
}

int CRegKey::EnumerateValues(ULONG index, char* name, ULONG size) {
    DWORD capacity = size;  // the length written back stays here
    return RegEnumValueA(m_key, index, name, &capacity, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
}

int CRegKey::DeleteSubKeys(char* name) {
    if (name != nullptr) return RegDeleteKeyA(m_key, name) == ERROR_SUCCESS ? 1 : 0;
    return DeleteTree() == ERROR_SUCCESS ? 1 : 0;
}

LONG CRegKey::DeleteTree() {
    char child[256];  // a key name holds at most 255 characters
    for (;;) {
        // Only the end of the sub-keys means the tree is empty: a key that
        // cannot be listed (deleted, or its store unreadable) is not.
        LONG status = RegEnumKeyA(m_key, 0, child, sizeof child);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        HKEY opened = nullptr;
        if ((status = RegOpenKeyA(m_key, child, &opened)) != ERROR_SUCCESS) return status;
        // A sub-key without an object would be found again at index 0 on
        // every pass: the deletion ends there instead.
        CRegKey* sub = AdoptSubKey(m_key, opened);
        if (sub == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
        status = sub->DeleteTree();
        DeleteRegKey(&sub);
        if (status == ERROR_SUCCESS) status = RegDeleteKeyA(m_key, child);
        if (status != ERROR_SUCCESS) return status;
    }
}

void CRegKey::DeleteRegValue(char* name) { RegDeleteValueA(m_key, name); }

void DeleteRegKey(CRegKey** key) {
    if (key == nullptr || *key == nullptr) return;
    delete *key;
    *key = nullptr;
}
