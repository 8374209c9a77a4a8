// SPDX-License-Identifier: MIT
// What the POSIX layer promises of the registry's database file beyond the
// registry calls themselves: between uses the file alone holds every value, a
// crash loses no committed value, reading makes nothing, and every failure of
// the file says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quor::test::ChildProcess;
using quor::test::ScopedEnv;
using quor::test::TempDir;

// The environment variables through which a test tells its child what to do and where to report
// each write it made.
constexpr const char* kChildAction = "QUOR_TEST_STORE_ACTION";
constexpr const char* kChildProgress = "QUOR_TEST_STORE_PROGRESS";
// Every value these tests write lies in this key below HKEY_CURRENT_USER.
constexpr const char* kKeyPath = "Software\\quor-tests\\store";

// The size counts the terminator, so text of n characters is stored as n + 1 bytes.
LONG SetString(HKEY key, const std::string& name, const std::string& text) {
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// Reads into a fixed 4096-byte buffer and, on success, drops the terminator that SetString stored;
// a size of 0 gives an empty string. A failure comes back as "<status>", which no written text
// equals, so a comparison fails with the status shown.
std::string Read(HKEY key, const std::string& name) {
    std::vector<char> data(4096);
    DWORD size = static_cast<DWORD>(data.size());
    const LONG status =
        RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    return status == ERROR_SUCCESS ? std::string(data.data(), size ? size - 1 : 0) : "<" + std::to_string(status) + ">";
}

// Every path below `root`, relative to it, in order.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> found;
    // recursive_directory_iterator gives no set order, hence the sort. Any file the store leaves
    // beside the database shows up as an extra entry.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        found.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Writes `count` values name-i = text-i below kKeyPath, closing every handle.
void WriteValues(int count) {
    HKEY key = nullptr;
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKeyPath, &key), ERROR_SUCCESS);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(SetString(key, "name-" + std::to_string(i), "text-" + std::to_string(i)), ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// How many of the values name-0 ... name-(count-1) read back as written.
int ValuesReadBack(int count) {
    HKEY key = nullptr;
    // Gives -1 rather than 0 when the key itself cannot be opened, so a lost key and lost values
    // can be told apart.
    if (RegOpenKeyA(HKEY_CURRENT_USER, kKeyPath, &key) != ERROR_SUCCESS) return -1;
    int good = 0;
    // Each comparison adds as 0 or 1.
    for (int i = 0; i < count; ++i) good += Read(key, "name-" + std::to_string(i)) == "text-" + std::to_string(i);
    RegCloseKey(key);
    return good;
}

// --- one file ----------------------------------------------------------------

TEST(RegistryStoreTest, TheFileAloneHoldsEveryValueOnceItsLastUserIsDone) {
    // The first block writes through the layer and then leaves scope, which restores
    // QUOR_REGISTRY_FILE. The rest reads a plain file copy, so only what registry.db itself holds
    // can be found.
    TempDir dir;
    {
        ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("registry.db"));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKeyPath, &key), ERROR_SUCCESS);
        // This value is set, and its key closed, before WriteValues opens the key again.
        ASSERT_EQ(SetString(key, "early", "while the key is open"), ERROR_SUCCESS);
        RegCloseKey(key);
        WriteValues(1000);
        // Only the database file remains: no side file outlives the last closed handle.
        EXPECT_EQ(Tree(dir.Root()), std::vector<std::string>{"registry.db"});
        // A thousand small values take a few kilobytes each hundred (some 96 KiB
        // in all), not the megabytes of a log that is never folded back.
        EXPECT_LE(fs::file_size(dir.Path("registry.db")), 128u * 1024);
    }
    // The copy is made while no handle is open, so a copy of the one file is all the later reader
    // gets.
    fs::create_directory(dir.Path("copy"));
    fs::copy_file(dir.Path("registry.db"), dir.Path("copy/registry.db"));
    ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("copy/registry.db"));
    EXPECT_EQ(ValuesReadBack(1000), 1000);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKeyPath, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key, "early"), "while the key is open");
    // Deleting gives the space back: the file does not keep its largest size.
    const auto full = fs::file_size(dir.Path("copy/registry.db"));
    // Removing all 1000 values must shrink the file below half of its full size.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(RegDeleteValueA(key, ("name-" + std::to_string(i)).c_str()), 0);
    RegCloseKey(key);
    EXPECT_LT(fs::file_size(dir.Path("copy/registry.db")), full / 2);
}

// The other side of the tests below: runs only in a child process that a test
// starts, with what to do in the environment.
TEST(RegistryStoreChild, DISABLED_Act) {
    const char* action = std::getenv(kChildAction);
    ASSERT_NE(action, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKeyPath, &key), ERROR_SUCCESS);
    // Any other action is taken as write-on.
    if (std::string(action) == "leave-open") {
        // Writes and returns with the key still open: exit closes the file.
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(SetString(key, "name-" + std::to_string(i), "text-" + std::to_string(i)), ERROR_SUCCESS);
        }
        // Returning ends the test and the process without the handle ever being closed.
        return;
    }
    // "write-on": writes until killed, telling after each write returned.
    const char* progress = std::getenv(kChildProgress);
    ASSERT_NE(progress, nullptr);
    // Each number is written only after its SetString returned, so every number the parent reads
    // is a value the layer had already committed. O_APPEND keeps the lines in order across the
    // writes.
    const int fd = open(progress, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // This loop has no exit; it ends only when the parent kills the child.
    for (int i = 0;; ++i) {
        ASSERT_EQ(SetString(key, "name-" + std::to_string(i), "text-" + std::to_string(i)), ERROR_SUCCESS);
        const std::string line = std::to_string(i) + "\n";
        ASSERT_EQ(write(fd, line.data(), line.size()), ssize_t(line.size()));
    }
}

// The child writes 100 values and exits without closing its key. Afterwards only registry.db may
// remain, and a copy of it alone must hold every value.
TEST(RegistryStoreTest, AProcessThatExitsWithAKeyOpenLeavesTheFileAlone) {
    TempDir dir;
    ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("registry.db"));
    ScopedEnv action(kChildAction, "leave-open");
    // Wait gives the child's exit status, and 0 means its own assertions passed.
    ASSERT_EQ(ChildProcess("RegistryStoreChild.DISABLED_Act").Wait(), 0);
    EXPECT_EQ(Tree(dir.Root()), std::vector<std::string>{"registry.db"});
    fs::copy_file(dir.Path("registry.db"), dir.Path("copy.db"));
    ScopedEnv copy("QUOR_REGISTRY_FILE", dir.Path("copy.db"));
    EXPECT_EQ(ValuesReadBack(100), 100);
}

// The last write that the child reported, or -1.
int LastReported(const std::string& progress) {
    // Takes the last complete line, which lies between the newline before the final one and the
    // final one. A line the child is still writing, after the last newline, is ignored. For
    // example, "0\n1\n2\n" gives 2, and "0\n1\n2\n3" gives 2 as well.
    if (!fs::exists(progress)) return -1;
    const std::string text = quor::test::ReadFile(progress);
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) return -1;
    const size_t start = text.rfind('\n', end - 1);
    return std::atoi(text.substr(start == std::string::npos ? 0 : start + 1).c_str());
}

// Three rounds each start a new child on the same store, wait until it has reported enough writes,
// kill it, and check that every reported value reads back.
TEST(RegistryStoreTest, EveryCommittedWriteSurvivesAKill) {
    TempDir dir;
    ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("registry.db"));
    const std::string progress = dir.Path("progress");
    ScopedEnv action(kChildAction, "write-on");
    ScopedEnv tell(kChildProgress, progress);
    // Killed at three moments: early, and after more writes each time.
    int reported = -1;
    for (int round = 1; round <= 3; ++round) {
        ChildProcess child("RegistryStoreChild.DISABLED_Act");
        // Each round waits for more writes than the one before. With nothing reported yet, round 1
        // waits for value 49; if round 1's kill lands after 60 was reported, round 2 waits for
        // 160.
        const int target = reported + 50 * round;
        // The deadline ends the wait if the child stops writing; the ASSERT below then reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (LastReported(progress) < target && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.Kill();
        // The report read after the kill may be past the target, and every value up to it must
        // survive.
        reported = LastReported(progress);
        ASSERT_GE(reported, target) << "the child stopped writing";
        // Emptying the progress file makes the next round's reports the new child's alone. That
        // child rewrites name-0 onward in place.
        quor::test::WriteFile(progress, "");
        // The values are read back by this process, after the crash.
        EXPECT_EQ(ValuesReadBack(reported + 1), reported + 1) << "round " << round;
    }
    // The reader that came after the crash folded the log back in.
    std::vector<std::string> files = Tree(dir.Root());
    EXPECT_EQ(files, (std::vector<std::string>{"progress", "registry.db"}));
}

// --- reading makes nothing -------------------------------------------------------

TEST(RegistryStoreTest, ReadingAStoreThatDoesNotExistMakesNothing) {
    TempDir dir;
    fs::create_directory(dir.Path("home"));
    fs::create_directory(dir.Path("data"));
    struct Case {
        const char* what;
        std::optional<std::string> file, xdg, home;
        std::string made;  // the file the first write makes
    };
    // Each case names the store a different way. QUOR_REGISTRY_FILE wins over HOME, and
    // XDG_DATA_HOME wins over HOME, as the made paths show.
    const std::vector<Case> cases = {
        {"QUOR_REGISTRY_FILE", dir.Path("registry.db"), std::nullopt, dir.Path("home"), dir.Path("registry.db")},
        {"XDG_DATA_HOME", std::nullopt, dir.Path("data"), dir.Path("home"), dir.Path("data/quor/registry.db")},
        {"HOME", std::nullopt, std::nullopt, dir.Path("home"), dir.Path("home/.local/share/quor/registry.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv file("QUOR_REGISTRY_FILE", c.file);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        // A snapshot of the directory tree, compared after all the reads and deletes.
        const std::vector<std::string> before = Tree(dir.Root());
        HKEY key = nullptr;
        // With no store, every read and delete answers as an empty store would, and the root
        // itself still opens.
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
        char name[64];
        DWORD size = sizeof name;
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
        EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
        EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteKeyA(key, "Software"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_EQ(Tree(dir.Root()), before);
        // The first write makes the file, and the folders of its own.
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
        RegCloseKey(key);
        struct stat status;
        // The file is made with mode 0600. The folders the layer made itself get 0700, and they
        // are checked only when the path came from XDG_DATA_HOME or HOME.
        ASSERT_EQ(stat(c.made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        if (!c.file) {
            // The folder is the path up to its last '/'.
            const std::string folder = c.made.substr(0, c.made.rfind('/'));
            ASSERT_EQ(stat(folder.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
    }
}

// Each case puts the store below a folder that is missing or is a file. The write fails with
// ERROR_PATH_NOT_FOUND and leaves the handle null. The read finds nothing, and the tree still
// holds a-file alone, so the layer never made the home, the data folder or the file's folder.
TEST(RegistryStoreTest, AWriteNeverMakesTheHomeOrTheFileFolder) {
    TempDir dir;
    quor::test::WriteFile(dir.Path("a-file"), "x");
    struct Case {
        const char* what;
        std::optional<std::string> file, xdg, home;
    };
    const std::vector<Case> cases = {
        {"a home that does not exist", std::nullopt, std::nullopt, dir.Path("no-home")},
        {"XDG_DATA_HOME that does not exist", std::nullopt, dir.Path("no-data"), dir.Path("no-home")},
        {"XDG_DATA_HOME naming a file", std::nullopt, dir.Path("a-file"), dir.Path("no-home")},
        {"QUOR_REGISTRY_FILE in a missing folder", dir.Path("no-folder/registry.db"), std::nullopt, std::nullopt},
        {"QUOR_REGISTRY_FILE below a file", dir.Path("a-file/registry.db"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv file("QUOR_REGISTRY_FILE", c.file);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(Tree(dir.Root()), std::vector<std::string>{"a-file"});
    }
}

// --- failures that say why ----------------------------------------------------------

// A store with a few keys and values, made through the layer and closed.
void MakeStore(const std::string& path) {
    // The variable is restored on return, so later calls reach this store only by naming it again.
    ScopedEnv file("QUOR_REGISTRY_FILE", path);
    WriteValues(300);
}

// The statuses of a read and of a write on the store at `path`, each through
// several calls that must agree.
struct Statuses {
    LONG read;
    LONG write;
};

// Reads first by opening kKeyPath, where ERROR_FILE_NOT_FOUND counts as a readable store without
// that key. Any other read failure must come back the same from enumerating the root and from
// querying a value of the root. The write is then a create of Software\\made.
Statuses Try(const std::string& path) {
    ScopedEnv file("QUOR_REGISTRY_FILE", path);
    HKEY key = nullptr;
    const LONG open = RegOpenKeyA(HKEY_CURRENT_USER, kKeyPath, &key);
    if (open == ERROR_SUCCESS) RegCloseKey(key);
    if (open != ERROR_SUCCESS && open != ERROR_FILE_NOT_FOUND) {
        char name[64];
        EXPECT_EQ(RegEnumKeyA(HKEY_CURRENT_USER, 0, name, sizeof name), open) << "enumerating the root";
        EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, nullptr, nullptr), open)
            << "reading a value of the root";
    }
    const LONG create = RegCreateKeyA(HKEY_CURRENT_USER, "Software\\made", &key);
    if (create == ERROR_SUCCESS) RegCloseKey(key);
    return {open, create};
}

// Each case makes a file the layer cannot use. It expects the same status from the read and from
// the write, and the file's bytes unchanged.
TEST(RegistryStoreTest, AFileThatIsNoRegistryStoreSaysSoAndIsLeftAlone) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        LONG expected;
    };
    const std::vector<Case> cases = {
        {"junk", [](const std::string& path) { quor::test::WriteFile(path, std::string(4096, 'g')); }, ERROR_BADDB},
        {"a damaged header",
         [](const std::string& path) {
             MakeStore(path);
             std::string bytes = quor::test::ReadFile(path);
             // Overwrites the 16-byte header string that opens every SQLite database file.
             bytes.replace(0, 16, "not a database!!");
             quor::test::WriteFile(path, bytes);
         },
         ERROR_BADDB},
        {"a truncated store",
         [](const std::string& path) {
             MakeStore(path);
             // This keeps the start of the file but loses half of its pages. The answer expected
             // is ERROR_REGISTRY_CORRUPT, not ERROR_BADDB.
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         ERROR_REGISTRY_CORRUPT},
        {"another program's database",
         [](const std::string& path) {
             // A real SQLite database with a table of its own, which the layer must refuse as no
             // registry store and leave unchanged.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE songs(title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         ERROR_BADDB},
        {"a directory", [](const std::string& path) { fs::create_directory(path); }, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Path(std::string(c.what) + ".db");
        c.make(path);
        // A directory has no bytes to compare, so before stays empty and the check below is
        // skipped.
        const std::string before = fs::is_regular_file(path) ? quor::test::ReadFile(path) : "";
        const Statuses got = Try(path);
        EXPECT_EQ(got.read, c.expected);
        EXPECT_EQ(got.write, c.expected);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(quor::test::ReadFile(path), before);
        }
    }
}

// A file of zero bytes is treated as a new store: reading finds no key, and writing succeeds.
TEST(RegistryStoreTest, AnEmptyFileIsAnEmptyStore) {
    TempDir dir;
    const std::string path = dir.Path("registry.db");
    quor::test::WriteFile(path, "");
    const Statuses got = Try(path);
    EXPECT_EQ(got.read, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(got.write, ERROR_SUCCESS);
}

// Runs `body` as a user without rights to the test's files: a child process
// that gives up root when the test runs as root, else the test itself.
LONG AsAnotherUser(const std::function<LONG()>& body) {
    if (geteuid() != 0) return body();
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        LONG status = -1;
        // setgid must come before setuid, because once the user id is given up the group can no
        // longer be changed. If either call fails, status stays -1 and that is what the parent
        // gets.
        if (setgid(65534) == 0 && setuid(65534) == 0) status = body();
        (void)!write(channel[1], &status, sizeof status);
        _exit(0);  // no exit handler: the parent's open files stay the parent's
    }
    close(channel[1]);
    LONG status = -1;
    // A failed fork or a short read gives -1, which no expected status equals.
    if (pid < 0 || read(channel[0], &status, sizeof status) != sizeof status) status = -1;
    close(channel[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return status;
}

// The locked store has mode 0. The read-only folder holds a store that anyone may write, in a
// folder that no one may write. Each call runs as another user.
TEST(RegistryStoreTest, AStoreThatMayNotBeReadOrWrittenSaysSo) {
    TempDir dir;
    const std::string locked = dir.Path("locked/registry.db");
    const std::string readOnlyFolder = dir.Path("read-only/registry.db");
    const std::string missingInReadOnly = dir.Path("read-only/missing.db");
    fs::create_directory(dir.Path("locked"));
    fs::create_directory(dir.Path("read-only"));
    MakeStore(locked);
    MakeStore(readOnlyFolder);
    chmod(locked.c_str(), 0);
    chmod(readOnlyFolder.c_str(), 0666);
    chmod(dir.Path("read-only").c_str(), 0555);
    // Builds the body that AsAnotherUser runs on the store at path: it opens kKeyPath to read, or
    // creates Software\\made to write, and closes whatever it got.
    const auto open = [](const std::string& path, bool create) {
        return [path, create]() -> LONG {
            ScopedEnv file("QUOR_REGISTRY_FILE", path);
            HKEY key = nullptr;
            const LONG status = create ? RegCreateKeyA(HKEY_CURRENT_USER, "Software\\made", &key)
                                       : RegOpenKeyA(HKEY_CURRENT_USER, kKeyPath, &key);
            if (status == ERROR_SUCCESS) RegCloseKey(key);
            return status;
        };
    };
    EXPECT_EQ(AsAnotherUser(open(locked, false)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(AsAnotherUser(open(locked, true)), ERROR_ACCESS_DENIED);
    // Creating a key fails here, even though the file itself is writable by all.
    EXPECT_EQ(AsAnotherUser(open(readOnlyFolder, true)), ERROR_ACCESS_DENIED);
    // A store that does not exist in an unwritable folder reads as empty, while creating it is
    // refused.
    EXPECT_EQ(AsAnotherUser(open(missingInReadOnly, false)), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(AsAnotherUser(open(missingInReadOnly, true)), ERROR_ACCESS_DENIED);
    // With rights given back to the owner, all 300 values of the locked store must still read
    // back.
    chmod(dir.Path("read-only").c_str(), 0755);
    chmod(locked.c_str(), 0600);
    ScopedEnv file("QUOR_REGISTRY_FILE", locked);
    EXPECT_EQ(ValuesReadBack(300), 300);
}

// A small file system of its own, where the test may mount one.
class SmallFileSystem {
public:
    // Mounts a 96 KiB tmpfs on path only when running as root and the mount succeeds. Otherwise
    // path stays a plain folder and Mounted() is false.
    explicit SmallFileSystem(const std::string& path) : m_path(path) {
        fs::create_directory(path);
        m_mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=96k") == 0;
    }
    ~SmallFileSystem() {
        // MNT_DETACH lets the unmount go ahead even while a file in it is still open.
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::string m_path;
    bool m_mounted = false;
};

// Values of 2000 bytes and more fill 96 KiB long before 1000 writes. The first write that fails
// must say ERROR_DISK_FULL, and every value before it must still read back through the same
// handle.
TEST(RegistryStoreTest, AFullDiskSaysSoAndKeepsWhatWasWritten) {
    TempDir dir;
    SmallFileSystem small(dir.Path("small"));
    if (!small.Mounted()) GTEST_SKIP() << "mounting a small file system needs root and a kernel that allows it";
    ScopedEnv file("QUOR_REGISTRY_FILE", dir.Path("small/registry.db"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKeyPath, &key), ERROR_SUCCESS);
    const std::string bulk(2000, 'b');
    int written = 0;
    LONG status = ERROR_SUCCESS;
    for (; written < 1000; ++written) {
        status = SetString(key, "name-" + std::to_string(written), "text-" + std::to_string(written) + bulk);
        if (status != ERROR_SUCCESS) break;
    }
    EXPECT_EQ(status, ERROR_DISK_FULL);
    EXPECT_GT(written, 0);
    for (int i = 0; i < written; ++i) {
        ASSERT_EQ(Read(key, "name-" + std::to_string(i)), "text-" + std::to_string(i) + bulk) << i;
    }
    RegCloseKey(key);
}

}  // namespace
