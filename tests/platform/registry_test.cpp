// SPDX-License-Identifier: MIT
// The registry calls, one table of cases for both platforms: the POSIX layer
// on its database file, and Wine's registry on the Windows build. Where Wine
// answers differently from the layer (and from Windows), the case says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::platform::kPosixLayer;
using quor::test::ChildProcess;
using quor::test::DeleteTree;
using quor::test::RegistrySandbox;
using quor::test::ScopedEnv;
using quor::test::SubKeyNames;
using quor::test::ValueNames;

// What a child process started by a test does (see RegistryChild below), and
// the sandbox key it works on.
constexpr const char* kChildAction = "QUOR_TEST_REGISTRY_ACTION";
constexpr const char* kChildKey = "QUOR_TEST_REGISTRY_KEY";

// Turns a brace list of C strings into the vector type the helpers return.
std::vector<std::string> Strings(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

// The size counts the terminator, so text of n characters is stored as n + 1 bytes.
LONG SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// Stores the number's 4 bytes in host order. The tests compare them low byte first.
LONG SetNumber(HKEY key, const char* name, DWORD number) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// The bytes of a value, or "<status>" when it cannot be read.
std::string Read(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return "<" + std::to_string(status) + ">";
    std::string bytes(size, '\0');
    status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (status != ERROR_SUCCESS) return "<" + std::to_string(status) + ">";
    bytes.resize(size);
    return bytes;
}

// Each test works below its own sandbox key, Base(). m_sandbox is a member, so the sandbox lasts
// for the whole test.
class RegistryTest : public ::testing::Test {
protected:
    HKEY Base() const { return m_sandbox.Key(); }

    // Returns the new or existing key, or null with a failed expectation that names the path. The
    // caller closes the key.
    HKEY Create(HKEY parent, const std::string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(parent, path.c_str(), &key), ERROR_SUCCESS) << path;
        return key;
    }
    void CreateAndClose(const std::string& path) { RegCloseKey(Create(Base(), path)); }

    RegistrySandbox m_sandbox;
};

// --- names and paths ------------------------------------------------------------

enum class Call { Open, Create, Delete };

// When nullPath is set, a null pointer is passed and path is unused.
struct PathCase {
    const char* what;
    Call call;
    std::string path;
    LONG expected;
    bool nullPath = false;
};

// The cases run in order on one tree, and later ones depend on earlier ones. The delete of
// MIXED\\case is confirmed by the two opens after it.
TEST_F(RegistryTest, PathsResolveAsThePlatformResolvesThem) {
    CreateAndClose("tree\\child\\leaf");
    CreateAndClose("Mixed\\Case");
    // A leading backslash is refused, while a trailing or doubled one is accepted. A key name of
    // 255 characters fits and one of 257 does not. A key that still has sub-keys is not deleted.
    const std::vector<PathCase> cases = {
        {"a missing key", Call::Open, "missing", ERROR_FILE_NOT_FOUND},
        {"a missing key deeper down", Call::Open, "tree\\missing\\leaf", ERROR_FILE_NOT_FOUND},
        {"a path of three names", Call::Open, "tree\\child\\leaf", ERROR_SUCCESS},
        {"names in another case", Call::Open, "TREE\\Child\\lEAF", ERROR_SUCCESS},
        {"a leading backslash", Call::Open, "\\tree", ERROR_BAD_PATHNAME},
        {"a leading backslash, creating", Call::Create, "\\fresh", ERROR_BAD_PATHNAME},
        {"a trailing backslash", Call::Open, "tree\\", ERROR_SUCCESS},
        {"a doubled backslash", Call::Open, "tree\\\\child", ERROR_SUCCESS},
        {"a name of 255 characters", Call::Create, std::string(255, 'n'), ERROR_SUCCESS},
        {"a name of 257 characters", Call::Create, std::string(257, 'n'), ERROR_INVALID_PARAMETER},
        {"deleting a key with sub-keys", Call::Delete, "tree\\child", ERROR_ACCESS_DENIED},
        {"deleting a missing key", Call::Delete, "nothing", ERROR_FILE_NOT_FOUND},
        {"deleting NULL", Call::Delete, "", ERROR_INVALID_PARAMETER, true},
        {"deleting by a path in another case", Call::Delete, "MIXED\\case", ERROR_SUCCESS},
        {"the deleted key", Call::Open, "Mixed\\Case", ERROR_FILE_NOT_FOUND},
        {"its parent", Call::Open, "Mixed", ERROR_SUCCESS},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        const char* path = c.nullPath ? nullptr : c.path.c_str();
        HKEY key = nullptr;
        LONG status = ERROR_SUCCESS;
        switch (c.call) {
            case Call::Open:
                status = RegOpenKeyA(Base(), path, &key);
                break;
            case Call::Create:
                status = RegCreateKeyA(Base(), path, &key);
                break;
            case Call::Delete:
                status = RegDeleteKeyA(Base(), path);
                break;
        }
        EXPECT_EQ(status, c.expected);
        // A delete gives no handle, so only an open or create that succeeded has one to check and
        // close.
        if (status == ERROR_SUCCESS && c.call != Call::Delete) {
            EXPECT_NE(key, nullptr);
            RegCloseKey(key);
        }
    }
    // A name far too long is refused on both (Wine with ERROR_MORE_DATA).
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyA(Base(), std::string(300, 'n').c_str(), &key), ERROR_SUCCESS);
}

// With an empty or null sub-key name, RegOpenKeyA hands back the handle it was given.
// RegCreateKeyA and RegOpenKeyExA give a new handle on the same key, which can be closed without
// closing Base().
TEST_F(RegistryTest, AnEmptySubKeyNameNamesTheKeyItself) {
    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyA(Base(), "", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, Base());  // RegOpenKeyA gives back the handle it was given
    EXPECT_EQ(RegOpenKeyA(Base(), nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, Base());

    ASSERT_EQ(SetNumber(Base(), "here", 7), ERROR_SUCCESS);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        HKEY own = nullptr;
        const LONG status = call == 0   ? RegCreateKeyA(Base(), "", &own)
                            : call == 1 ? RegCreateKeyA(Base(), nullptr, &own)
                                        : RegOpenKeyExA(Base(), "", 0, MAXIMUM_ALLOWED, &own);
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_NE(own, Base());  // a new handle on the same key
        // The value reads the same through the new handle, and still reads through Base() after
        // that handle is closed.
        EXPECT_EQ(Read(own, "here"), std::string("\7\0\0\0", 4));
        EXPECT_EQ(RegCloseKey(own), ERROR_SUCCESS);
        EXPECT_EQ(Read(Base(), "here"), std::string("\7\0\0\0", 4));
    }
    // A null pointer for the result is refused.
    EXPECT_EQ(RegOpenKeyA(Base(), "x", nullptr), ERROR_INVALID_PARAMETER);
}

// Sub-keys list in the order of their lower-cased names. For example, "_x" comes before "a"
// because '_' lies below 'a', though above 'A', and "A[" comes before "a_" because '[' lies below
// '_'. Each key keeps the case it was first made with.
TEST_F(RegistryTest, SubKeysEnumerateInNameOrderWhateverTheirCase) {
    HKEY parent = Create(Base(), "order");
    for (const char* name : {"b", "a_", "aa", "A[", "Z", "_x", "a", "~", "AB", "MixedCase"}) {
        RegCloseKey(Create(parent, name));
    }
    // The same names in other cases open the keys that are there.
    RegCloseKey(Create(parent, "MIXEDCASE"));
    RegCloseKey(Create(parent, "z"));
    EXPECT_EQ(SubKeyNames(parent), Strings({"_x", "a", "A[", "a_", "aa", "AB", "b", "MixedCase", "Z", "~"}));
    RegCloseKey(parent);
}

// Values list in the order they were made, each under its first name.
TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndKeepTheirNames) {
    HKEY key = Create(Base(), "values");
    for (const char* name : {"b", "a_", "aa", "A[", "Z", "_x"}) ASSERT_EQ(SetString(key, name, name), ERROR_SUCCESS);
    // Set again under another case: the value keeps its name and its place,
    // and takes the new type and data.
    ASSERT_EQ(SetNumber(key, "B", 42), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(Read(key, "b", &type), std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(type, REG_DWORD);
    // Deleted and made again: now the newest.
    ASSERT_EQ(RegDeleteValueA(key, "A_"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "a_", "again"), ERROR_SUCCESS);
    if (kPosixLayer) {
        EXPECT_EQ(ValueNames(key), Strings({"b", "aa", "A[", "Z", "_x", "a_"}));
    } else {
        // Wine keeps values in name order, where Windows keeps them in the
        // order they were created.
        EXPECT_EQ(ValueNames(key), Strings({"_x", "A[", "a_", "aa", "b", "Z"}));
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationReportsShortBuffersAndTheEnd) {
    HKEY key = Create(Base(), "short");
    RegCloseKey(Create(key, "sub"));
    ASSERT_EQ(SetString(key, "name", "data"), ERROR_SUCCESS);
    char name[8] = "?";
    EXPECT_EQ(RegEnumKeyA(key, 0, name, 3), ERROR_MORE_DATA);  // "sub" needs 4 with its terminator
    // A size of 0 is short as well.
    EXPECT_EQ(RegEnumKeyA(key, 0, name, 0), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyA(key, 0, name, 4), ERROR_SUCCESS);
    EXPECT_STREQ(name, "sub");
    EXPECT_EQ(RegEnumKeyA(key, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);

    // For values, the name size excludes the terminator. A size of 4 is short for "name", and the
    // size is 4 after the call.
    DWORD size = 4;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // A name size of 5 fits "name"; a data size of 2 is short, and the size the data needs comes
    // back.
    size = 5;
    DWORD type = 0;
    BYTE data[8];
    DWORD dataSize = 2;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 5u);  // the size the data needs
    dataSize = sizeof data;
    size = 5;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_STREQ(name, "name");
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(dataSize, 5u);
    EXPECT_EQ(std::memcmp(data, "data", 5), 0);
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // A null name size, data without a data size, and a reserved pointer are each refused.
    EXPECT_EQ(RegEnumValueA(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// --- values ---------------------------------------------------------------------

TEST_F(RegistryTest, ValueQueriesReportSizesAndShortBuffers) {
    ASSERT_EQ(SetString(Base(), "text", "text"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Value names match whatever their case, and the size of 5 counts the terminator.
    EXPECT_EQ(RegQueryValueExA(Base(), "TEXT", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);

    char buffer[8] = "ZZZZZZZ";
    size = 4;
    // A short buffer gives back the size it needs.
    EXPECT_EQ(RegQueryValueExA(Base(), "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    size = 0;
    EXPECT_EQ(RegQueryValueExA(Base(), "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    size = 5;
    EXPECT_EQ(RegQueryValueExA(Base(), "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "text");

    // With neither a buffer nor a size, the call only tests that the value exists.
    EXPECT_EQ(RegQueryValueExA(Base(), "text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(Base(), "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(Base(), "text", &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(Base(), "missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

// The bytes come back exactly as given, whatever the type: a REG_DWORD of only 2 bytes, type 1000,
// an empty value, a mebibyte, and a name of 16383 characters.
TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
    struct Case {
        const char* what;
        const char* name;
        DWORD type;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a string", "s", REG_SZ, std::string("hello", 6)},
        {"a number", "n", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"bytes with zeros", "b", REG_BINARY, std::string("\0\1\0\2\xff", 5)},
        {"an empty value", "e", REG_BINARY, std::string()},
        {"a two-byte number", "w", REG_DWORD, std::string("\x34\x12", 2)},
        {"a type of the host's own", "t", 1000, std::string("xyz", 3)},
        {"a mebibyte", "big", REG_BINARY, quor::test::Pattern(1 << 20)},
        {"a name of 16383 characters", nullptr, REG_SZ, std::string("long", 5)},
    };
    const std::string longName(16383, 'v');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* name = c.name != nullptr ? c.name : longName.c_str();
        ASSERT_EQ(RegSetValueExA(Base(), name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        DWORD type = 0;
        EXPECT_EQ(Read(Base(), name, &type), c.bytes);
        EXPECT_EQ(type, c.type);
    }
    // One character more than the longest name above is refused.
    EXPECT_EQ(RegSetValueExA(Base(), std::string(16384, 'v').c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
              ERROR_INVALID_PARAMETER);
    // Null data with a nonzero size fails with ERROR_NOACCESS and stores nothing.
    EXPECT_EQ(RegSetValueExA(Base(), "nodata", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    EXPECT_EQ(RegQueryValueExA(Base(), "nodata", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    // A string stored without its terminator: the layer keeps exactly the
    // bytes given; Wine adds the terminator.
    ASSERT_EQ(RegSetValueExA(Base(), "bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    EXPECT_EQ(Read(Base(), "bare"), kPosixLayer ? std::string("abc") : std::string("abc", 4));
}

// A null name and "" name the same value. It is set with null, read with "", listed as "", and
// deleted with "", after which deleting with null finds nothing.
TEST_F(RegistryTest, TheDefaultValueHasANullOrEmptyName) {
    EXPECT_EQ(RegQueryValueExA(Base(), nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetString(Base(), nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(Read(Base(), ""), std::string("default", 8));
    EXPECT_EQ(ValueNames(Base()), Strings({""}));
    EXPECT_EQ(RegDeleteValueA(Base(), ""), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(Base(), nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(Base(), "missing"), ERROR_FILE_NOT_FOUND);
}

// --- handles --------------------------------------------------------------------

TEST_F(RegistryTest, AHandleWhoseKeyIsDeletedSaysSo) {
    // Two handles on the key "gone": one from creating it, one from opening it by a name in
    // another case.
    HKEY first = Create(Base(), "gone");
    HKEY second = nullptr;
    ASSERT_EQ(RegOpenKeyA(Base(), "GONE", &second), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(Base(), "gone"), ERROR_SUCCESS);
    // A key made again under the same name is another key.
    RegCloseKey(Create(Base(), "gone"));
    // After the delete, both handles refuse every call with ERROR_KEY_DELETED, although a new
    // "gone" exists. Both can still be closed.
    for (HKEY key : {first, second}) {
        char name[16];
        DWORD size = sizeof name;
        HKEY sub = nullptr;
        EXPECT_EQ(SetString(key, "v", "x"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof name), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyA(key, "c", &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(RegOpenKeyA(key, "c", &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteKeyA(key, "c"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Deleting a key through its own handle.
    HKEY self = Create(Base(), "self");
    // An empty sub-key name deletes the key the handle is on.
    EXPECT_EQ(RegDeleteKeyA(self, ""), ERROR_SUCCESS);
    EXPECT_EQ(SetString(self, "v", "x"), ERROR_KEY_DELETED);
    RegCloseKey(self);
    // Only the new "gone" remains.
    EXPECT_EQ(SubKeyNames(Base()), Strings({"gone"}));
}

TEST_F(RegistryTest, HandlesThatAreNotOpenAreRefused) {
    HKEY key = Create(Base(), "closing");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle already closed, and a null one, are refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(key, "v", "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // A value that was never handed out as a handle is refused.
    HKEY never = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyA(never, "x", &opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(never), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EveryRootIsATreeOfItsOwn) {
    // A unique name keeps the keys made under each root apart from anything already there.
    const std::string name = quor::test::UniqueName("quor-tests-root-");
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
        HKEY key = Create(root, name);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(SetNumber(key, "n", 5), ERROR_SUCCESS);
        EXPECT_EQ(Read(key, "n"), std::string("\5\0\0\0", 4));
        RegCloseKey(key);
        EXPECT_EQ(RegDeleteKeyA(root, name.c_str()), ERROR_SUCCESS);
        // A root is never closed, nor deleted.
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        EXPECT_EQ(RegOpenKeyA(root, name.c_str(), &key), ERROR_FILE_NOT_FOUND);
    }
    // Deleting a root through an empty sub-key name is refused.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    // After all this, the sandbox is still reachable by its path below HKEY_CURRENT_USER.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, m_sandbox.Path().c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingATreeTakesEveryLevel) {
    for (const char* path : {"t\\a\\1", "t\\a\\2\\deep\\deeper", "t\\b", "t\\c\\1"}) CreateAndClose(path);
    HKEY tree = Create(Base(), "t");
    ASSERT_EQ(SetString(tree, "kept", "yes"), ERROR_SUCCESS);
    // DeleteTree removes every sub-key at any depth but keeps the key it is given, and that key's
    // own values.
    EXPECT_EQ(DeleteTree(tree), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(tree).empty());
    EXPECT_EQ(Read(tree, "kept"), std::string("yes", 4));
    RegCloseKey(tree);
}

// --- several threads and processes ----------------------------------------------------

// The other side of the tests below: runs only in a child process that a test
// starts, with the sandbox's path and what to do in the environment.
TEST(RegistryChild, DISABLED_Act) {
    const char* action = std::getenv(kChildAction);
    const char* path = std::getenv(kChildKey);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(path, nullptr);
    HKEY base = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, path, &base), ERROR_SUCCESS);
    const std::string what = action;
    // check finds what the parent wrote, then writes a value and a two-level key for the parent to
    // find.
    if (what == "check") {
        DWORD type = 0;
        EXPECT_EQ(Read(base, "text", &type), std::string("written before", 15));
        EXPECT_EQ(type, REG_SZ);
        // These are the bytes of 0x0badf00d as the parent stored it, low byte first.
        EXPECT_EQ(Read(base, "number"), std::string("\x0d\xf0\xad\x0b", 4));
        EXPECT_EQ(SubKeyNames(base), Strings({"made before"}));
        EXPECT_EQ(SetString(base, "reply", "written by the child"), ERROR_SUCCESS);
        HKEY made = nullptr;
        EXPECT_EQ(RegCreateKeyA(base, "made by the child\\below", &made), ERROR_SUCCESS);
        RegCloseKey(made);
    } else if (what == "reshape") {
        EXPECT_EQ(RegDeleteValueA(base, "v1"), ERROR_SUCCESS);
        EXPECT_EQ(SetString(base, "v6", "6"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteKeyA(base, "k1"), ERROR_SUCCESS);
        HKEY made = nullptr;
        EXPECT_EQ(RegCreateKeyA(base, "k6", &made), ERROR_SUCCESS);
        RegCloseKey(made);
    } else if (what.rfind("writer", 0) == 0) {
        HKEY shared = nullptr;
        ASSERT_EQ(RegCreateKeyA(base, "shared", &shared), ERROR_SUCCESS);
        for (int i = 0; i < 150; ++i) {
            const std::string name = what + "-" + std::to_string(i);
            EXPECT_EQ(SetString(shared, name.c_str(), name), ERROR_SUCCESS);
            HKEY sub = nullptr;
            EXPECT_EQ(RegCreateKeyA(shared, name.c_str(), &sub), ERROR_SUCCESS);
            RegCloseKey(sub);
        }
        RegCloseKey(shared);
    } else {
        ADD_FAILURE() << "unknown action " << what;
    }
    RegCloseKey(base);
}

// The environment is set only while the child starts and is restored on return. The result is the
// child's exit status.
int RunChild(const std::string& path, const std::string& action) {
    ScopedEnv key(kChildKey, path);
    ScopedEnv act(kChildAction, action);
    return ChildProcess("RegistryChild.DISABLED_Act").Wait();
}

// The child opens the sandbox by path in a process of its own. What it wrote is found here by
// names in another case.
TEST_F(RegistryTest, ValuesOutliveTheProcessThatWroteThem) {
    ASSERT_EQ(SetString(Base(), "text", "written before"), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(Base(), "number", 0x0badf00d), ERROR_SUCCESS);
    RegCloseKey(Create(Base(), "made before"));
    ASSERT_EQ(RunChild(m_sandbox.Path(), "check"), 0);
    EXPECT_EQ(Read(Base(), "reply"), std::string("written by the child", 21));
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKeyA(Base(), "Made By The Child\\Below", &made), ERROR_SUCCESS);
    RegCloseKey(made);
}

// Two indexes of each list are read before the child changes them, and index 2 after. The answer
// must follow the store as it is now, not a list taken at the first call.
TEST_F(RegistryTest, AnEnumerationSeesWhatAnotherProcessChanged) {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = std::to_string(i);
        ASSERT_EQ(SetString(Base(), ("v" + name).c_str(), name), ERROR_SUCCESS);
        CreateAndClose("k" + name);
    }
    char name[16];
    DWORD size = sizeof name;
    ASSERT_EQ(RegEnumValueA(Base(), 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    size = sizeof name;
    ASSERT_EQ(RegEnumValueA(Base(), 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyA(Base(), 0, name, sizeof name), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyA(Base(), 1, name, sizeof name), ERROR_SUCCESS);
    ASSERT_EQ(RunChild(m_sandbox.Path(), "reshape"), 0);
    // Now v2 v3 v4 v5 v6 and k2 k3 k4 k5 k6: index 2 is the fourth of each.
    size = sizeof name;
    ASSERT_EQ(RegEnumValueA(Base(), 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "v4");
    ASSERT_EQ(RegEnumKeyA(Base(), 2, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "k4");
}

TEST_F(RegistryTest, WritersInTwoProcessesAndSeveralThreadsLoseNothing) {
    constexpr int kThreads = 3;
    constexpr int kWrites = 150;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    {
        // Each ChildProcess reads the environment as it is when it is constructed, so a runs
        // writer-a and b runs writer-b, both at once.
        ScopedEnv key(kChildKey, m_sandbox.Path());
        ScopedEnv act1(kChildAction, "writer-a");
        ChildProcess a("RegistryChild.DISABLED_Act");
        ScopedEnv act2(kChildAction, "writer-b");
        ChildProcess b("RegistryChild.DISABLED_Act");
        // Three threads of this process write thread0-0 through thread2-149 into the same key
        // while the children run.
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t, &failures] {
                HKEY shared = nullptr;
                if (RegCreateKeyA(Base(), "shared", &shared) != ERROR_SUCCESS) {
                    ++failures;
                    return;
                }
                for (int i = 0; i < kWrites; ++i) {
                    const std::string name = "thread" + std::to_string(t) + "-" + std::to_string(i);
                    if (SetString(shared, name.c_str(), name) != ERROR_SUCCESS) ++failures;
                    char found[64];
                    // Enumerating while others add keys must never report the key deleted.
                    if (RegEnumKeyA(shared, 0, found, sizeof found) == ERROR_KEY_DELETED) ++failures;
                }
                RegCloseKey(shared);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(a.Wait(), 0);
        EXPECT_EQ(b.Wait(), 0);
    }
    EXPECT_EQ(failures.load(), 0);
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyA(Base(), "shared", &shared), ERROR_SUCCESS);
    const std::vector<std::string> values = ValueNames(shared);
    const std::set<std::string> distinct(values.begin(), values.end());
    // Every value is there exactly once: 2 × 150 from the children plus 3 × 150 from the threads,
    // or 750 in all.
    EXPECT_EQ(values.size(), size_t(2 * 150 + kThreads * kWrites));
    EXPECT_EQ(distinct.size(), values.size());
    for (const char* writer : {"writer-a", "writer-b"}) {
        for (int i = 0; i < 150; ++i) {
            const std::string name = std::string(writer) + "-" + std::to_string(i);
            // Each writer's value holds its own name with the terminator.
            EXPECT_EQ(Read(shared, name.c_str()), std::string(name.c_str(), name.size() + 1));
        }
    }
    // Only the children make sub-keys, 150 each.
    EXPECT_EQ(SubKeyNames(shared).size(), 300u);
    RegCloseKey(shared);
}

// --- what only this layer promises ----------------------------------------------------

TEST_F(RegistryTest, TheFileIsPrivateToItsOwner) {
    if (!kPosixLayer) GTEST_SKIP() << "the system keeps its registry its own way";
    ASSERT_EQ(SetString(Base(), "v", "x"), ERROR_SUCCESS);
    // The database and its SQLite -wal and -shm side files all exist after a write, and all have
    // mode 0600.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        struct stat status;
        ASSERT_EQ(stat((m_sandbox.File() + suffix).c_str(), &status), 0) << suffix;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << suffix;
    }
}

// With QUOR_REGISTRY_FILE unset, the file is XDG_DATA_HOME/quor/registry.db when XDG_DATA_HOME is
// absolute. Otherwise it is HOME/.local/share/quor/registry.db, and a relative XDG_DATA_HOME
// counts as unset.
TEST_F(RegistryTest, TheDefaultFileLiesInTheUsersDataDirectory) {
    if (!kPosixLayer) GTEST_SKIP() << "the system keeps its registry its own way";
    const std::string root = m_sandbox.Dir()->Path("home");
    ScopedEnv noFile("QUOR_REGISTRY_FILE", std::nullopt);
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {root + "/data", root + "/data/quor/registry.db"},
        {std::nullopt, root + "/.local/share/quor/registry.db"},
        {std::string("relative/data"), root + "/.local/share/quor/registry.db"},
    };
    ScopedEnv home("HOME", root);
    std::filesystem::create_directories(root + "/data");  // the home and the data folder are the user's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        HKEY key = Create(HKEY_CURRENT_USER, "Software\\quor-tests-default");
        RegCloseKey(key);
        struct stat status;
        ASSERT_EQ(stat(c.expected.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        const std::string directory = c.expected.substr(0, c.expected.rfind('/'));
        ASSERT_EQ(stat(directory.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

// A handle opened in the sandbox file keeps using that file after QUOR_REGISTRY_FILE names another
// one. Opening by path finds nothing in the other file, while Base() still reads its value.
TEST_F(RegistryTest, AHandleKeepsTheFileItWasOpenedIn) {
    if (!kPosixLayer) GTEST_SKIP() << "one registry on the system";
    ASSERT_EQ(SetString(Base(), "where", "first"), ERROR_SUCCESS);
    {
        ScopedEnv other("QUOR_REGISTRY_FILE", m_sandbox.Dir()->Path("other.db"));
        HKEY there = nullptr;
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, m_sandbox.Path().c_str(), &there), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(Read(Base(), "where"), std::string("first", 6));
    }
    EXPECT_EQ(Read(Base(), "where"), std::string("first", 6));
}

TEST_F(RegistryTest, AFileThatIsNoDatabaseIsRefusedCleanly) {
    if (!kPosixLayer) GTEST_SKIP() << "the system keeps its registry its own way";
    const std::string garbage = m_sandbox.Dir()->Path("garbage.db");
    quor::test::WriteFile(garbage, std::string(4096, 'g'));
    // This path lies below the junk file, so its folder can never exist.
    const std::string blocked = m_sandbox.Dir()->Path("garbage.db/registry.db");
    struct Case {
        std::string file;
        LONG expected;
    };
    for (const Case& c : {Case{garbage, ERROR_BADDB}, Case{blocked, ERROR_PATH_NOT_FOUND}}) {
        SCOPED_TRACE(c.file);
        ScopedEnv file("QUOR_REGISTRY_FILE", c.file);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), c.expected);
        EXPECT_EQ(key, nullptr);
        // Reading a path that holds no store finds nothing, and makes nothing.
        const LONG read = c.expected == ERROR_PATH_NOT_FOUND ? LONG(ERROR_FILE_NOT_FOUND) : c.expected;
        EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "v", nullptr, nullptr, nullptr, nullptr), read);
    }
    EXPECT_EQ(quor::test::ReadFile(garbage), std::string(4096, 'g'));
    // Handles opened before still work.
    EXPECT_EQ(SetString(Base(), "still", "here"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandleValuesAreNeverHandedOutTwice) {
    if (!kPosixLayer) GTEST_SKIP() << "the system reuses handle values";
    // After 200 creates and closes on one key, no handle value may repeat, and the count of open
    // keys must be back where it started.
    std::set<HKEY> seen;
    const auto open = quor::test::OpenKeyCount();
    for (int i = 0; i < 200; ++i) {
        HKEY key = Create(Base(), "again");
        EXPECT_TRUE(seen.insert(key).second);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    EXPECT_EQ(quor::test::OpenKeyCount(), open);
    // Each handle value, once closed, answers 6 afterwards.
    for (HKEY closed : seen) EXPECT_EQ(RegQueryValueExA(closed, "v", nullptr, nullptr, nullptr, nullptr), 6);
}

TEST_F(RegistryTest, KeysLieAtMost512LevelsBelowTheirRoot) {
    if (!kPosixLayer) GTEST_SKIP() << "the system sets its own limits";
    // The sandbox lies 3 levels down; 509 more reach the limit, in one call.
    std::string path = "d";
    // path holds 509 names: "d" and 508 more "\\d".
    for (int level = 1; level < 509; ++level) path += "\\d";
    HKEY deepest = Create(Base(), path);
    ASSERT_NE(deepest, nullptr);
    HKEY deeper = nullptr;
    // One level more is refused, whether it is asked for by the deepest handle or by the whole
    // path. Opening "" on the deepest key still works.
    EXPECT_EQ(RegCreateKeyA(deepest, "e", &deeper), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(Base(), (path + "\\e").c_str(), &deeper), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyA(deepest, "", &deeper), ERROR_SUCCESS);
    RegCloseKey(deepest);
    // Removes all 509 levels below Base().
    EXPECT_EQ(DeleteTree(Base()), ERROR_SUCCESS);
}

TEST_F(RegistryTest, PredefinedRootsAreKnownInEitherWidth) {
    if (!kPosixLayer || sizeof(void*) == 4) GTEST_SKIP() << "one width of the handle";
    // On 64-bit builds, 0x80000001 without sign extension opens the sandbox path as
    // HKEY_CURRENT_USER does.
    HKEY zeroExtended = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(zeroExtended, m_sandbox.Path().c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The sign-extended value INT32_MIN + 4 is refused as a handle.
    HKEY performance = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 4));
    EXPECT_EQ(RegOpenKeyA(performance, "x", &key), ERROR_INVALID_HANDLE);
}

}  // namespace
