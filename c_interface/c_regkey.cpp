// SPDX-License-Identifier: MIT
// quor_regkey_: registry keys (CRegKey).
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "platform/alloc.h"
#include "system/reg_key.h"

using quor::c_interface::Guarded;
using quor::c_interface::GuardedVoid;
using quor::c_interface::Handle;
using quor::c_interface::Object;
using quor::c_interface::Refuse;

namespace {

// The registry only reads the names and texts it is given, which CRegKey
// takes as char*.
char* Text(const char* text) noexcept { return const_cast<char*>(text); }

// The result of an operation on the key, or `failure` with
// QUOR_ERROR_INVALID_HANDLE for a null one.
template <class Result, class Operation>
Result On(quor_regkey* key, Result failure, Operation operation) noexcept {
    if (key == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, failure);
    return Guarded(failure, [&] { return static_cast<Result>(operation(*Object(key))); });
}

// A sub-key object made by `make`, or null with the reason.
template <class Make>
quor_regkey* SubKey(quor_regkey* parent, const char* name, Make make) noexcept {
    if (parent == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, static_cast<quor_regkey*>(nullptr));
    if (name == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_regkey*>(nullptr));
    return Guarded(static_cast<quor_regkey*>(nullptr), [&]() -> quor_regkey* {
        CRegKey* key = make(*Object(parent), Text(name));
        // CRegKey reports neither a refusal of the registry nor a failed
        // allocation apart: both are a key that could not be opened.
        if (key == nullptr) return Refuse(QUOR_ERROR_OPEN_FAILED, static_cast<quor_regkey*>(nullptr));
        return Handle(key);
    });
}

}  // namespace

extern "C" {

quor_regkey* quor_regkey_root(uint32_t root) {
    HKEY key = nullptr;
    switch (root) {
        case QUOR_HKEY_CLASSES_ROOT:
            key = HKEY_CLASSES_ROOT;
            break;
        case QUOR_HKEY_CURRENT_USER:
            key = HKEY_CURRENT_USER;
            break;
        case QUOR_HKEY_LOCAL_MACHINE:
            key = HKEY_LOCAL_MACHINE;
            break;
        case QUOR_HKEY_USERS:
            key = HKEY_USERS;
            break;
        case QUOR_HKEY_CURRENT_CONFIG:
            key = HKEY_CURRENT_CONFIG;
            break;
        default:
            return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_regkey*>(nullptr));
    }
    CRegKey* object = quor::NewObject<CRegKey>(key);
    if (object == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, static_cast<quor_regkey*>(nullptr));
    return Handle(object);
}

quor_regkey* quor_regkey_open(quor_regkey* parent, const char* name) {
    return SubKey(parent, name, [](CRegKey& key, char* path) { return key.GetSubKey(path); });
}

quor_regkey* quor_regkey_create(quor_regkey* parent, const char* name) {
    return SubKey(parent, name, [](CRegKey& key, char* path) { return key.CreateSubKey(path); });
}

void quor_regkey_release(quor_regkey** key) {
    if (key == nullptr || *key == nullptr) return;
    CRegKey* object = Object(*key);
    *key = nullptr;
    GuardedVoid([&] { DeleteRegKey(&object); });
}

int quor_regkey_value_exists(quor_regkey* key, const char* name) {
    return On(key, 0, [&](CRegKey& k) { return k.SubKeyExists(Text(name)); });
}

const void* quor_regkey_get_data(quor_regkey* key, const char* name, uint32_t* size) {
    return On(key, static_cast<const void*>(nullptr), [&](CRegKey& k) -> const void* {
        ULONG stored = 0;
        const char* data = k.GetKeyData(Text(name), &stored);
        if (size != nullptr) *size = data != nullptr ? stored : 0;
        return data;
    });
}

const char* quor_regkey_get_string(quor_regkey* key, const char* name) {
    return On(key, static_cast<const char*>(nullptr), [&](CRegKey& k) { return k.GetKeyString(Text(name)); });
}

uint32_t quor_regkey_get_number(quor_regkey* key, const char* name) {
    return On(key, uint32_t{0}, [&](CRegKey& k) { return k.GetKeyNum(Text(name)); });
}

int quor_regkey_set_string(quor_regkey* key, const char* name, const char* text) {
    if (key != nullptr && text == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return On(key, 0, [&](CRegKey& k) { return k.SetKeyString(Text(name), Text(text)); });
}

int quor_regkey_set_number(quor_regkey* key, const char* name, uint32_t number) {
    return On(key, 0, [&](CRegKey& k) { return k.SetKeyNum(Text(name), number); });
}

int quor_regkey_set_data(quor_regkey* key, const char* name, const void* data, uint32_t size) {
    if (key != nullptr && data == nullptr && size > 0) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    // The value's bytes are only read; the class takes them as ULONG*.
    ULONG* bytes = static_cast<ULONG*>(const_cast<void*>(data));
    return On(key, 0, [&](CRegKey& k) { return k.SetKeyData(Text(name), bytes, size); });
}

// No name fits 0 bytes: the registry is not even asked, so that nothing is
// written to a buffer that has no room at all.
int quor_regkey_enum_sub_keys(quor_regkey* key, uint32_t index, char* name, uint32_t size) {
    if (key != nullptr && name == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    if (key != nullptr && size == 0) return Refuse(QUOR_ERROR_INSUFFICIENT_BUFFER, 0);
    return On(key, 0, [&](CRegKey& k) { return k.EnumerateSubKeys(index, name, size); });
}

int quor_regkey_enum_values(quor_regkey* key, uint32_t index, char* name, uint32_t size) {
    if (key != nullptr && name == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    if (key != nullptr && size == 0) return Refuse(QUOR_ERROR_INSUFFICIENT_BUFFER, 0);
    return On(key, 0, [&](CRegKey& k) { return k.EnumerateValues(index, name, size); });
}

int quor_regkey_delete_sub_key(quor_regkey* key, const char* name) {
    // A null name would delete the whole tree: that is quor_regkey_delete_tree.
    if (key != nullptr && name == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return On(key, 0, [&](CRegKey& k) { return k.DeleteSubKeys(Text(name)); });
}

int quor_regkey_delete_tree(quor_regkey* key) {
    return On(key, 0, [](CRegKey& k) { return k.DeleteSubKeys(nullptr); });
}

int quor_regkey_delete_value(quor_regkey* key, const char* name) {
    return On(key, 0, [&](CRegKey& k) {
        k.DeleteRegValue(Text(name));
        return 1;
    });
}

}  // extern "C"
