// SPDX-License-Identifier: MIT
// CRegKey and DeleteRegKey over the platform's registry: the POSIX layer's
// database, or Wine's registry on the Windows build. Each object works below
// a sandbox key of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/win32.h"
#include "system/reg_key.h"
#include "tests/support/fault_guard.h"
#include "tests/support/registry_sandbox.h"

namespace {

using quor::test::FaultGuard;
using quor::test::RegistrySandbox;

// A name or text as the interface takes it: a writable string.
class Text {
public:
    explicit Text(const char* text) : m_text(text) {}
    // The conversion hands out the owned string's writable buffer, so a temporary Text("s") passed
    // as a char* argument lives until the call's full expression ends.
    operator char*() { return m_text.data(); }

private:
    std::string m_text;
};

// Opens the same key again under an empty name to get a second handle, which the CRegKey can close
// at its end without closing the sandbox's own handle.
HKEY NewHandleOn(HKEY key) {
    HKEY own = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "", 0, MAXIMUM_ALLOWED, &own), ERROR_SUCCESS);
    return own;
}

class RegKeyTest : public ::testing::Test {
protected:
    // Asks for the type only: null data and size pointers read no bytes.
    DWORD TypeOf(const char* name) {
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExA(m_sandbox.Key(), name, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
        return type;
    }
    void SetRaw(const char* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExA(m_sandbox.Key(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    bool KeyExists(const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyA(m_sandbox.Key(), path, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    RegistrySandbox m_sandbox;
    // Declared after m_sandbox, so the sandbox key is open when this handle is taken, and m_key is
    // destroyed before the sandbox.
    CRegKey m_key{NewHandleOn(m_sandbox.Key())};
};

TEST_F(RegKeyTest, WritesEachKindAsItsType) {
    ASSERT_EQ(m_key.SetKeyString(Text("s"), Text("abc")), 1);
    ASSERT_EQ(m_key.SetKeyNum(Text("n"), 0x12345678), 1);
    ULONG words[2] = {0x04030201, 0x08070605};
    ASSERT_EQ(m_key.SetKeyData(Text("b"), words, 6), 1);
    EXPECT_EQ(TypeOf("s"), REG_SZ);
    EXPECT_EQ(TypeOf("n"), REG_DWORD);
    EXPECT_EQ(TypeOf("b"), REG_BINARY);

    ULONG size = 0;
    const char* text = m_key.GetKeyData(Text("s"), &size);
    ASSERT_NE(text, nullptr);
    // Three characters plus the terminator make 4.
    EXPECT_EQ(size, 4u);  // stored with its terminator
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(m_key.GetKeyNum(Text("n")), 0x12345678u);
    const char* bytes = m_key.GetKeyData(Text("b"), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::memcmp(bytes, "\1\2\3\4\5\6", 6), 0);
}

TEST_F(RegKeyTest, NumbersComeFromUpToFourBytes) {
    // The two bytes 0x34 0x12 read little-endian give 0x1234.
    SetRaw("short", REG_BINARY, std::string("\x34\x12", 2));
    SetRaw("zero", REG_DWORD, std::string(4, '\0'));
    EXPECT_EQ(m_key.GetKeyNum(Text("short")), 0x1234u);
    EXPECT_EQ(m_key.GetKeyNum(Text("zero")), 0u);
    // A missing value reads as 0, the same as a stored zero.
    EXPECT_EQ(m_key.GetKeyNum(Text("missing")), 0u);
    SetRaw("long", REG_BINARY, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(m_key.GetKeyNum(Text("long")), 0u);  // too long to be read at all
}

TEST_F(RegKeyTest, AReadReplacesTheBufferOfTheLastOne) {
    ASSERT_EQ(m_key.SetKeyString(Text("first"), Text("one")), 1);
    ASSERT_EQ(m_key.SetKeyString(Text("second"), Text("two two")), 1);
    // The returned pointer is the object's buffer, which stays valid only until a read replaces
    // it.
    const char* first = m_key.GetKeyString(Text("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "one");

    // A missing value leaves the last buffer and the size output alone.
    ULONG size = 77;
    EXPECT_EQ(m_key.GetKeyData(Text("missing"), &size), nullptr);
    EXPECT_EQ(size, 77u);
    // The failed read did not free the buffer, so `first` still points at "one".
    EXPECT_STREQ(first, "one");

    // An empty value frees it and still writes no size.
    SetRaw("empty", REG_BINARY, std::string());
    EXPECT_EQ(m_key.GetKeyData(Text("empty"), &size), nullptr);
    EXPECT_EQ(size, 77u);

    const char* second = m_key.GetKeyString(Text("second"));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "two two");
    EXPECT_STREQ(m_key.GetKeyString(Text("first")), "one");
}

TEST_F(RegKeyTest, AStringWithoutItsTerminatorComesBackTerminated) {
    // Stored by another writer as three bare bytes.
    SetRaw("bare", REG_BINARY, "abc");
    ULONG size = 0;
    ASSERT_NE(m_key.GetKeyData(Text("bare"), &size), nullptr);
    EXPECT_EQ(size, 3u);  // the bytes stored
    // GetKeyData reported 3 bytes, yet this read comes back terminated.
    const char* text = m_key.GetKeyString(Text("bare"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 3u);
    EXPECT_STREQ(text, "abc");
}

TEST_F(RegKeyTest, ASetStringKeepsACopyAsTheBuffer) {
    Text text("copied");
    ASSERT_EQ(m_key.SetKeyString(Text("s"), text), 1);
    // "change" is 6 characters like "copied", so it fits the buffer of `text`.
    std::strcpy(text, "change");
    EXPECT_STREQ(m_key.GetKeyString(Text("s")), "copied");
    // A write that fails changes nothing.
    CRegKey deleted(NewHandleOn(m_sandbox.Key()));
    // `doomed` keeps its handle after the parent deletes the key below it, so its later writes
    // fail and return 0.
    CRegKey* doomed = deleted.CreateSubKey(Text("doomed"));
    ASSERT_NE(doomed, nullptr);
    ASSERT_EQ(deleted.DeleteSubKeys(Text("doomed")), 1);
    EXPECT_EQ(doomed->SetKeyString(Text("s"), Text("x")), 0);
    EXPECT_EQ(doomed->SetKeyNum(Text("n"), 1), 0);
    DeleteRegKey(&doomed);
}

TEST_F(RegKeyTest, ABufferThatCannotBeAllocatedIsNoCrash) {
    FaultGuard guard;
    // The value is written; only the copy is missing.
    quor::fault::FailNth(quor::fault::Site::Alloc, 1);
    EXPECT_EQ(m_key.SetKeyString(Text("s"), Text("written")), 1);
    EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
    quor::fault::FailNth(quor::fault::Site::Alloc, 1);
    ULONG size = 77;
    // A read whose buffer cannot be allocated returns null and leaves `size` unchanged.
    EXPECT_EQ(m_key.GetKeyData(Text("s"), &size), nullptr);
    EXPECT_EQ(size, 77u);
    quor::fault::Reset();
    // Once the fault is reset, the value written under the failed copy reads back whole.
    EXPECT_STREQ(m_key.GetKeyString(Text("s")), "written");
}

TEST_F(RegKeyTest, SubKeyExistsAsksForAValue) {
    CRegKey* sub = m_key.CreateSubKey(Text("child"));
    ASSERT_NE(sub, nullptr);
    DeleteRegKey(&sub);
    EXPECT_EQ(sub, nullptr);
    ASSERT_EQ(m_key.SetKeyNum(Text("number"), 3), 1);
    // The name is looked up as a value: "child" is a sub-key with no value of that name, so the
    // answer is 0.
    EXPECT_EQ(m_key.SubKeyExists(Text("child")), 0);
    // A value named "number" is found through the name "NUMBER", so names match regardless of
    // case.
    EXPECT_EQ(m_key.SubKeyExists(Text("NUMBER")), 1);
    EXPECT_EQ(m_key.SubKeyExists(nullptr), 0);
    EXPECT_EQ(m_key.SubKeyExists(Text("")), 0);
    ASSERT_EQ(m_key.SetKeyString(Text(""), Text("default")), 1);
    EXPECT_EQ(m_key.SubKeyExists(nullptr), 1);
    m_key.DeleteRegValue(Text("number"));
    // Deleting a value that is already gone is called here with no result checked.
    m_key.DeleteRegValue(Text("number"));
    EXPECT_EQ(m_key.SubKeyExists(Text("number")), 0);
}

TEST_F(RegKeyTest, EnumerationEndsPastTheLastAndWhenANameDoesNotFit) {
    for (const char* name : {"beta", "Alpha"}) {
        CRegKey* sub = m_key.CreateSubKey(Text(name));
        ASSERT_NE(sub, nullptr);
        DeleteRegKey(&sub);
    }
    ASSERT_EQ(m_key.SetKeyNum(Text("value"), 1), 1);
    char name[16];
    // Index 0 gives "Alpha" and index 1 gives "beta"; "value" is a value, not a sub-key, so index
    // 2 is past the end.
    ASSERT_EQ(m_key.EnumerateSubKeys(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "Alpha");
    ASSERT_EQ(m_key.EnumerateSubKeys(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(m_key.EnumerateSubKeys(2, name, sizeof name), 0);
    EXPECT_EQ(m_key.EnumerateSubKeys(0, name, 5), 0);  // "Alpha" needs 6
    ASSERT_EQ(m_key.EnumerateValues(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "value");
    EXPECT_EQ(m_key.EnumerateValues(1, name, sizeof name), 0);
    // "value" also needs 6 bytes with its terminator, so a buffer of 5 ends the enumeration.
    EXPECT_EQ(m_key.EnumerateValues(0, name, 5), 0);
}

TEST_F(RegKeyTest, DeletingSubKeysTakesTheWholeTreeAndKeepsTheKey) {
    // A null name empties this key's own sub-keys; with none there, it succeeds.
    EXPECT_EQ(m_key.DeleteSubKeys(nullptr), 1);  // nothing to delete
    CRegKey* tree = m_key.CreateSubKey(Text("tree"));
    ASSERT_NE(tree, nullptr);
    for (const char* path : {"a\\1\\x", "a\\2", "b", "c\\1\\2\\3\\4"}) {
        CRegKey* sub = tree->CreateSubKey(Text(path));
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->SetKeyNum(Text("n"), 1), 1);
        DeleteRegKey(&sub);
    }
    ASSERT_EQ(tree->SetKeyString(Text("kept"), Text("yes")), 1);
    EXPECT_EQ(m_key.DeleteSubKeys(Text("tree")), 0);  // one key at a time, and only an empty one
    // Removes every sub-key below `tree` at any depth, while the value "kept" stays on `tree`.
    EXPECT_EQ(tree->DeleteSubKeys(nullptr), 1);
    char name[16];
    EXPECT_EQ(tree->EnumerateSubKeys(0, name, sizeof name), 0);
    EXPECT_STREQ(tree->GetKeyString(Text("kept")), "yes");
    DeleteRegKey(&tree);
    // With `tree` now empty, its parent can delete it.
    EXPECT_EQ(m_key.DeleteSubKeys(Text("tree")), 1);
    EXPECT_FALSE(KeyExists("tree"));
}

TEST_F(RegKeyTest, DeletingStopsAtASubKeyThatCannotBeOpened) {
    for (const char* path : {"tree\\a", "tree\\b"}) {
        CRegKey* sub = m_key.CreateSubKey(Text(path));
        ASSERT_NE(sub, nullptr);
        DeleteRegKey(&sub);
    }
    CRegKey* tree = m_key.GetSubKey(Text("tree"));
    ASSERT_NE(tree, nullptr);
    FaultGuard guard;
    // The object for sub-key "a" cannot be made: found again at index 0 on
    // every pass, it would keep the deletion going for ever.
    quor::fault::FailNth(quor::fault::Site::Alloc, 1);
    // Deletion stops with 0 and removes neither "a" nor "b" rather than skipping "a".
    EXPECT_EQ(tree->DeleteSubKeys(nullptr), 0);
    EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
    EXPECT_TRUE(KeyExists("tree\\a"));
    EXPECT_TRUE(KeyExists("tree\\b"));
    // Without the fault the same call removes both.
    EXPECT_EQ(tree->DeleteSubKeys(nullptr), 1);
    DeleteRegKey(&tree);
}

// DeleteTree gives the registry's own status for a deletion it could not
// finish, for a caller to put into words; what it deleted stays deleted.
TEST_F(RegKeyTest, DeletingATreeGivesTheReasonItStopped) {
    CRegKey* tree = m_key.CreateSubKey(Text("tree\\a\\b"));
    ASSERT_NE(tree, nullptr);
    DeleteRegKey(&tree);
    tree = m_key.GetSubKey(Text("tree"));
    ASSERT_NE(tree, nullptr);
    {
        FaultGuard guard;
        quor::fault::FailNth(quor::fault::Site::Alloc, 1);  // the object for sub-key "a"
        // The failed allocation comes back as the registry status ERROR_NOT_ENOUGH_MEMORY.
        EXPECT_EQ(tree->DeleteTree(), ERROR_NOT_ENOUGH_MEMORY);
    }
    // The deletion stopped at "a", so its child "b" is still there.
    EXPECT_TRUE(KeyExists("tree\\a\\b"));
    EXPECT_EQ(tree->DeleteTree(), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists("tree\\a"));
    // DeleteTree empties the key but keeps the key itself.
    EXPECT_TRUE(KeyExists("tree"));
    ASSERT_EQ(m_key.DeleteSubKeys(Text("tree")), 1);
    EXPECT_EQ(tree->DeleteTree(), ERROR_KEY_DELETED);  // a deleted key cannot be listed
    DeleteRegKey(&tree);
}

TEST_F(RegKeyTest, ASubKeyObjectThatCannotBeMadeClosesItsHandle) {
    ASSERT_EQ(m_key.SetKeyNum(Text("n"), 1), 1);
    CRegKey* made = m_key.CreateSubKey(Text("child"));
    ASSERT_NE(made, nullptr);
    DeleteRegKey(&made);
    // The count before the sub-key is opened: when the object cannot be allocated after its handle
    // was opened, that handle must be closed, bringing the count back to this.
    const auto open = quor::test::OpenKeyCount();
    FaultGuard guard;
    for (int create = 0; create < 2; ++create) {
        SCOPED_TRACE(create);
        quor::fault::FailNth(quor::fault::Site::Alloc, 1);
        // Both paths are tried, GetSubKey on pass 0 and CreateSubKey on pass 1, each with its
        // first allocation failing.
        CRegKey* sub = create ? m_key.CreateSubKey(Text("child")) : m_key.GetSubKey(Text("child"));
        EXPECT_EQ(sub, nullptr);
        EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
        EXPECT_EQ(quor::test::OpenKeyCount(), open);
    }
    quor::fault::Reset();
    EXPECT_EQ(m_key.GetSubKey(Text("missing")), nullptr);
    EXPECT_EQ(quor::test::OpenKeyCount(), open);
}

// A sub-key object holds one handle for its life, and its end closes it.
TEST_F(RegKeyTest, ASubKeyHoldsOneHandleUntilItGoes) {
    const auto open = quor::test::OpenKeyCount();
    // An empty count means the open handles are not counted on this build.
    if (!open) GTEST_SKIP() << "only the POSIX layer counts the open key handles";
    for (const bool create : {true, false}) {  // made first, then opened again
        SCOPED_TRACE(create);
        CRegKey* sub = create ? m_key.CreateSubKey(Text("life")) : m_key.GetSubKey(Text("life"));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(quor::test::OpenKeyCount(), *open + 1);
        DeleteRegKey(&sub);
        EXPECT_EQ(quor::test::OpenKeyCount(), *open);
    }
}

TEST_F(RegKeyTest, ASubKeyOfAnEmptyNameHasAHandleOfItsOwn) {
    ASSERT_EQ(m_key.SetKeyNum(Text("n"), 9), 1);
    for (int create = 0; create < 2; ++create) {
        for (bool null : {true, false}) {
            // Traces 0 to 3: GetSubKey with an empty or null name, then CreateSubKey with each.
            SCOPED_TRACE(create * 2 + null);
            char empty[1] = "";
            char* name = null ? nullptr : empty;
            CRegKey* self = create ? m_key.CreateSubKey(name) : m_key.GetSubKey(name);
            ASSERT_NE(self, nullptr);
            // The sub-key of an empty name is the same key under a distinct handle, so deleting
            // `self` leaves m_key's handle open.
            EXPECT_NE(self->Key(), m_key.Key());
            EXPECT_EQ(self->GetKeyNum(Text("n")), 9u);
            DeleteRegKey(&self);
            EXPECT_EQ(m_key.GetKeyNum(Text("n")), 9u);  // this object's handle is still open
        }
    }
}

TEST_F(RegKeyTest, AssignmentGivesTheTargetAHandleAndABufferOfItsOwn) {
    ASSERT_EQ(m_key.SetKeyString(Text("s"), Text("shared?")), 1);
    CRegKey* source = m_key.CreateSubKey(Text("source"));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->SetKeyString(Text("s"), Text("from the source")), 1);
    ASSERT_STREQ(source->GetKeyString(Text("s")), "from the source");

    CRegKey* target = m_key.CreateSubKey(Text("target"));
    ASSERT_NE(target, nullptr);
    // A fresh object has no buffer, so even a null name reads as null here.
    ASSERT_STREQ(target->GetKeyString(nullptr), nullptr);
    const auto open = quor::test::OpenKeyCount();
    *target = *source;
    // The open count is unchanged: the target's own handle closes as a new one opens on the
    // source's key.
    EXPECT_EQ(quor::test::OpenKeyCount(), open);  // its own key closed, a new handle on the source's
    EXPECT_NE(target->Key(), source->Key());
    DeleteRegKey(&source);  // closes the source's handle and frees its buffer
    // Still readable after the source is gone, because the target's handle and buffer are its own.
    EXPECT_STREQ(target->GetKeyString(Text("s")), "from the source");
    ASSERT_EQ(target->SetKeyNum(Text("written"), 5), 1);
    DeleteRegKey(&target);
    // The write through `target` reached the source's key, which is found here under "source".
    CRegKey* again = m_key.GetSubKey(Text("source"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetKeyNum(Text("written")), 5u);
    DeleteRegKey(&again);

    // Self-assignment keeps the key and the buffer.
    const char* before = m_key.GetKeyString(Text("s"));
    ASSERT_NE(before, nullptr);
    CRegKey& same = m_key;
    m_key = same;
    EXPECT_STREQ(m_key.GetKeyString(Text("s")), "shared?");
}

TEST_F(RegKeyTest, AssignmentFromAKeyThatIsGoneLeavesNoKey) {
    CRegKey* gone = m_key.CreateSubKey(Text("gone"));
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(m_key.DeleteSubKeys(Text("gone")), 1);
    EXPECT_EQ(gone->DeleteSubKeys(nullptr), 0);  // a deleted key cannot be listed, so is not emptied
    CRegKey target(NewHandleOn(m_sandbox.Key()));
    // Assigning from a deleted key leaves the target with a null key, on which writes return 0 and
    // reads return null.
    target = *gone;
    EXPECT_EQ(target.Key(), nullptr);
    EXPECT_EQ(target.SetKeyNum(Text("n"), 1), 0);
    EXPECT_EQ(target.GetKeyString(Text("n")), nullptr);
    DeleteRegKey(&gone);
    CRegKey empty(nullptr);
    // Assigning from an object with a null key also leaves a null key.
    target = empty;
    EXPECT_EQ(target.Key(), nullptr);
}

TEST_F(RegKeyTest, RootKeysStayOpenAfterTheirObjectsGo) {
    {
        // A default-constructed object holds HKEY_LOCAL_MACHINE.
        CRegKey machine;
        EXPECT_EQ(machine.Key(), HKEY_LOCAL_MACHINE);
        CRegKey user(HKEY_CURRENT_USER);
        CRegKey copy(nullptr);
        copy = user;
    }
    // The root handles must still work after the objects holding them ended, shown by reaching the
    // sandbox through HKEY_CURRENT_USER.
    CRegKey user(HKEY_CURRENT_USER);
    CRegKey* sandbox = user.GetSubKey(Text(m_sandbox.Path().c_str()));
    ASSERT_NE(sandbox, nullptr);
    EXPECT_EQ(sandbox->SetKeyNum(Text("n"), 2), 1);
    DeleteRegKey(&sandbox);
}

TEST(DeleteRegKeyTest, ANullPointerIsLeftAlone) {
    CRegKey* none = nullptr;
    DeleteRegKey(&none);
    EXPECT_EQ(none, nullptr);
    // A null pointer to the pointer is also accepted without a crash.
    DeleteRegKey(nullptr);
}

}  // namespace
