// SPDX-License-Identifier: MIT
// Every call that the POSIX registry makes on its database can fail: opening
// the file, a statement that reads, a statement or commit that writes. Each
// row runs CRegKey's work again and again with its 1st, 2nd, 3rd ... call at
// one site failing until a run fails none. After each run every call that
// reported success did its change, every change reported as failed left the
// registry as it was (a value keeps its old data, a key is wholly there or
// not), and every key handle is closed. On Windows the registry is the
// system's, with no seam below it: these loops run on POSIX.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "module/quor.h"
#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/environment.h"
#include "tests/support/failure_loop.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::fault::Site;
using quor::test::FailureCase;

char* Text(const char* text) { return const_cast<char*>(text); }

// The REG_SZ data of `name` under `key`, read with the platform's calls; null when missing.
std::optional<std::string> StringValue(HKEY key, const char* name) {
    char data[64] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(data, std::strlen(data));
}

std::optional<DWORD> NumberValue(HKEY key, const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool KeyExists(HKEY parent, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyA(parent, path, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class RegistryFailureLoop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the registry is the system's, with no seam below it";
    }

    // Every key handle that a run opens is closed again: the count stays what it is now.
    static std::function<void()> KeysBalance() {
        const size_t before = quor::test::OpenKeyCount().value_or(0);
        return [before] { EXPECT_EQ(quor::test::OpenKeyCount().value_or(0), before) << "a key handle was left open"; };
    }
};

// A registry that starts with no file: the store opens (and makes) its file
// on the first call, and again after its last handle closed.
TEST_F(RegistryFailureLoop, AStoreBeingMadeReportsEveryFailure) {
    quor::test::TempDir dir;
    int runs = 0;
    auto scenario = [&](int) {
        // A file of the run's own, never there before.
        quor::test::ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("registry-" + std::to_string(++runs) + ".db"));
        int set = 0;
        int number = 0;
        bool made = false;
        {
            CRegKey root(HKEY_CURRENT_USER);
            CRegKey* key = root.CreateSubKey(Text("Software\\loop\\made"));
            made = key != nullptr;
            if (key != nullptr) {
                set = key->SetKeyString(Text("name"), Text("value"));
                number = key->SetKeyNum(Text("count"), 7);
                if (const char* read = key->GetKeyString(Text("name")); read != nullptr) {
                    EXPECT_EQ(set, 1);
                    EXPECT_STREQ(read, "value");
                }
                char name[16] = {};
                if (key->EnumerateValues(0, name, sizeof name) == 1) {
                    EXPECT_STREQ(name, set == 1 ? "name" : "count");
                }
                DeleteRegKey(&key);
            }
        }
        // The store closed with its last handle: the next call opens it again.
        CRegKey root(HKEY_CURRENT_USER);
        CRegKey* again = root.GetSubKey(Text("Software\\loop\\made"));
        const bool reopened = again != nullptr;
        DeleteRegKey(&again);
        const bool fired = quor::fault::Fired(Site::RegistryOpen) || quor::fault::Fired(Site::RegistryRead) ||
                           quor::fault::Fired(Site::RegistryWrite);
        quor::fault::Disarm();

        EXPECT_TRUE(fired || (made && set == 1 && number == 1 && reopened)) << "a call failed without a failure";
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, "Software\\loop\\made"), made) << "a key reported as made is not";
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, "Software\\loop"), made) << "a failed create left half a path";
        if (made) {
            EXPECT_TRUE(reopened || fired);
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\loop\\made", &key), ERROR_SUCCESS);
            EXPECT_EQ(StringValue(key, "name"), set == 1 ? std::optional<std::string>("value") : std::nullopt);
            EXPECT_EQ(NumberValue(key, "count"), number == 1 ? std::optional<DWORD>(7) : std::nullopt);
            RegCloseKey(key);
        }
    };
    quor::test::RunTable({{"open", Site::RegistryOpen, 3, scenario},
                          {"read", Site::RegistryRead, 16, scenario},
                          {"write", Site::RegistryWrite, 8, scenario}},
                         KeysBalance());
}

// A registry with keys and values in it: a change that fails leaves what was
// there, and the state is put back after each run for the next.
TEST_F(RegistryFailureLoop, ExistingKeysAndValuesSurviveEveryFailure) {
    quor::test::RegistrySandbox sandbox;
    auto prepare = [&] {
        HKEY key = sandbox.Key();
        ASSERT_EQ(RegSetValueExA(key, "keep", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4), ERROR_SUCCESS);
        const DWORD five = 5;
        ASSERT_EQ(RegSetValueExA(key, "other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4), ERROR_SUCCESS);
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyA(key, "child\\grandchild", &child), ERROR_SUCCESS);
        RegCloseKey(child);
        ASSERT_EQ(RegCreateKeyA(key, "second", &child), ERROR_SUCCESS);
        RegCloseKey(child);
        RegDeleteKeyA(key, "made\\deeper");
        RegDeleteKeyA(key, "made");
    };
    prepare();
    auto scenario = [&](int) {
        HKEY own = nullptr;
        // A handle of its own: RegOpenKeyA with an empty name gives the same handle back.
        const LONG opened = RegOpenKeyExA(sandbox.Key(), "", 0, KEY_ALL_ACCESS, &own);
        if (opened != ERROR_SUCCESS) {
            EXPECT_EQ(opened, ERROR_REGISTRY_IO_FAILED);
            EXPECT_TRUE(quor::fault::Fired(Site::RegistryRead)) << "the key could not be opened without a failure";
            EXPECT_EQ(own, nullptr);
            quor::fault::Disarm();
            return;
        }
        int replaced = 0;
        int cleared = 0;
        bool wasMade = false;
        {
            CRegKey key(own);
            replaced = key.SetKeyString(Text("keep"), Text("new"));
            key.DeleteRegValue(Text("other"));
            cleared = key.DeleteSubKeys(nullptr);
            CRegKey* made = key.CreateSubKey(Text("made\\deeper"));
            wasMade = made != nullptr;
            DeleteRegKey(&made);
        }
        const bool fired = quor::fault::Fired(Site::RegistryRead) || quor::fault::Fired(Site::RegistryWrite);
        quor::fault::Disarm();

        HKEY root = sandbox.Key();
        EXPECT_TRUE(fired || (replaced == 1 && cleared == 1 && wasMade)) << "a call failed without a failure";
        EXPECT_EQ(StringValue(root, "keep"), replaced == 1 ? "new" : "old") << "a failed write changed the value";
        const std::optional<DWORD> other = NumberValue(root, "other");
        EXPECT_TRUE(other == std::nullopt || other == DWORD(5)) << "a value that was not deleted changed";
        if (cleared == 1) {
            EXPECT_FALSE(KeyExists(root, "child"));
            EXPECT_FALSE(KeyExists(root, "second"));
        }
        // A key is wholly there or not: a grandchild never outlives its parent.
        if (!KeyExists(root, "child")) {
            EXPECT_FALSE(KeyExists(root, "child\\grandchild"));
        }
        EXPECT_EQ(KeyExists(root, "made\\deeper"), wasMade);
        EXPECT_EQ(KeyExists(root, "made"), wasMade) << "a failed create left half a path";
        prepare();
    };
    quor::test::RunTable({{"read", Site::RegistryRead, 40, scenario}, {"write", Site::RegistryWrite, 16, scenario}},
                         KeysBalance());
}

}  // namespace
