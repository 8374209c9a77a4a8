// SPDX-License-Identifier: MIT
// CRegKey: one open registry key, with its values read and written as strings,
// 32-bit numbers or raw bytes, its sub-keys opened as objects of their own,
// and its tree of sub-keys deleted depth first.
#pragma once

#include "platform/export.h"
#include "platform/host.h"

// Owns one key handle and the buffer of its last value read. A buffer returned
// by GetKeyData or GetKeyString belongs to the object and stays valid until the
// object's next value read, its next successful SetKeyString, or its
// destruction. One thread at a time uses an object; nothing here sets the
// last-error value.
class QUOR_API CRegKey {
public:
    // Takes ownership of `key`; opens nothing.
    CRegKey(HKEY key = HKEY_LOCAL_MACHINE);
    // Closes the key (a predefined root too) and frees the value buffer.
    ~CRegKey();
    CRegKey(const CRegKey&) = delete;
    // Closes this object's key and buffer, then takes a handle of its own on
    // the other's key (opened again with an empty sub-key name) and a copy of
    // the other's value buffer. When the key cannot be opened again (it has been
    // deleted, say), this object is left without a key and its calls fail.
    CRegKey& operator=(const CRegKey& other);

    HKEY Key();  // the owned handle; null after an assignment that could not reopen

    // Opens (GetSubKey) or opens and creates (CreateSubKey) a sub-key path as a
    // new object with a handle of its own, which the caller releases with
    // DeleteRegKey; null when the registry refuses or memory runs out.
    CRegKey* GetSubKey(char* name);
    CRegKey* CreateSubKey(char* name);

    // 1 when this key has a value of that name (not a sub-key), else 0, also
    // on failure; a null or empty name asks for the default value.
    int SubKeyExists(char* name);

    // Reads a value of any type into the value buffer and returns it; *size gets
    // the bytes stored. Null for a missing value (the earlier buffer stays), an
    // empty value or a failed read (the earlier buffer is freed). A zero byte
    // always follows the stored bytes in the buffer.
    char* GetKeyData(char* name, ULONG* size);
    // GetKeyData without the size, null in the same cases: always a
    // terminated string.
    char* GetKeyString(char* name);
    // Up to 4 bytes of a value, as the low-order bytes of the result; 0 when
    // the value is missing or longer than 4 bytes.
    ULONG GetKeyNum(char* name);

    // Writes the text with its terminator as a REG_SZ value and keeps a copy as
    // the value buffer (none when memory runs out): 1. 0 when the registry
    // refuses, the value buffer then unchanged.
    int SetKeyString(char* name, char* text);
    // Writes a 4-byte REG_DWORD value: 1, or 0 when the registry refuses.
    int SetKeyNum(char* name, ULONG number);
    // Writes `size` bytes from `data` as a REG_BINARY value: 1, or 0 when the
    // registry refuses.
    int SetKeyData(char* name, ULONG* data, ULONG size);

    // Copies the name of the sub-key (in name order) or value at `index` into
    // `name`: 1 when it fits `size` bytes with its terminator; 0 past the last
    // one, when it does not fit, or on failure.
    int EnumerateSubKeys(ULONG index, char* name, ULONG size);
    int EnumerateValues(ULONG index, char* name, ULONG size);

    // With a name, deletes that sub-key, which must have no sub-keys of its
    // own. With null, deletes the whole tree below this key, depth first,
    // keeping this key and its values. 1 on success; 0 when the named key
    // cannot be deleted, or at the first sub-key of the tree that cannot be
    // opened or deleted, or when the key cannot be listed (those deleted
    // before stay deleted).
    int DeleteSubKeys(char* name);
    // Deletes the whole tree of sub-keys below this key, depth first, keeping
    // this key and its values. ERROR_SUCCESS, or the registry's status of the
    // first sub-key that cannot be listed, opened or deleted
    // (ERROR_NOT_ENOUGH_MEMORY when no object can be made for one); those
    // deleted before stay deleted. DeleteSubKeys(null) is this call's 1 or 0.
    LONG DeleteTree();
    // Deletes a value; the outcome is not reported.
    void DeleteRegValue(char* name);

private:
    HKEY m_key;     // owned; closed on destruction
    char* m_value;  // the last value read or string set, or null; owned
};

// Destroys a CRegKey made by GetSubKey or CreateSubKey (closing its key) and
// sets the pointer to null; nothing for a null pointer.
QUOR_API void DeleteRegKey(CRegKey** key);
