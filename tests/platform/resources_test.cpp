// SPDX-License-Identifier: MIT
// Module resources read from PE data files made by the fixture writer. On
// Windows the system's loader reads them, so the same tests check the writer
// and the POSIX layer's reader against a real implementation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/alloc.h"
#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/fault_guard.h"
#include "tests/support/files.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::BuildPe;
using quor::test::Pattern;
using quor::test::PeContents;
using quor::test::PeVersion;
using quor::test::TempDir;
using quor::test::WriteFile;
using quor::test::WritePe;

// Unless a test passes its own flags, every Loaded opens the file with this flag, so the image is
// only read as data.
constexpr DWORD kDataFile = LOAD_LIBRARY_AS_DATAFILE;
// This is the file version that SampleContents and SmallContents write. Tests read it back as
// fixed file info and compare it through Ms() and Ls().
constexpr PeVersion kVersion{1, 2, 3, 4};

// A module loaded as a data file, freed with the guard.
class Loaded {
public:
    // GetLastError is read in the initializer list right after LoadLibraryExA returns, before any
    // other call can overwrite it. m_module is declared before m_error, so it is initialized first
    // and this order holds.
    explicit Loaded(const std::string& path, DWORD flags = kDataFile)
        : m_module(LoadLibraryExA(path.c_str(), nullptr, flags)), m_error(GetLastError()) {}
    // Only a module that actually loaded is freed, so a refused path leaves nothing to release.
    ~Loaded() {
        if (m_module != nullptr) FreeLibrary(m_module);
    }
    // Copying is deleted so that two objects can never free the same module.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    HMODULE Get() const { return m_module; }
    // The error is kept even when the load succeeds, so callers compare it only after they have
    // checked Get().
    DWORD Error() const { return m_error; }  // the last error right after loading

private:
    HMODULE m_module;
    DWORD m_error;
};

// The bytes of a found resource, read through the whole chain of calls.
std::optional<std::string> ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
    // The four calls run in order: FindResourceA, SizeofResource, LoadResource, LockResource. Any
    // null step returns nullopt at once, so the caller's GetLastError still reflects that failure.
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr) return std::nullopt;
    // The size is taken before loading. The resource "Empty" has size 0, so it comes back as an
    // empty string, which still counts as found and is distinct from nullopt.
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) return std::nullopt;
    const char* data = static_cast<const char*>(LockResource(loaded));
    if (data == nullptr) return std::nullopt;
    // The bytes are copied into the string, so the result stays valid after the Loaded that owns
    // the module is destroyed.
    return std::string(data, size);
}

// The error FindResourceA reports, 0 when it finds the resource.
DWORD FindError(HMODULE module, LPCSTR name, LPCSTR type) {
    // The error is cleared first so that a stale code from an earlier call cannot be reported. A
    // successful find returns 0 without reading the error at all.
    SetLastError(0);
    return FindResourceA(module, name, type) == nullptr ? GetLastError() : 0;
}

// Resources of every kind of key: named and numbered WAVE sounds, an empty
// one, and a named resource of an integer type; with a version resource.
PeContents SampleContents(bool pe32Plus = false) {
    PeContents contents;
    // Five entries cover the key kinds. Under the string type WAVE there are a string name, the
    // numeric name 7 and a zero-length resource. Type 10 is an integer type with a string name.
    // Pattern(4096) gives one resource much larger than the rest.
    contents.resources = {
        {std::string("WAVE"), std::string("Intro"), Pattern(300)},
        {std::string("WAVE"), std::string("Loop"), Pattern(4096)},
        {std::string("WAVE"), uint16_t(7), "seven bytes"},
        {std::string("WAVE"), std::string("Empty"), ""},
        {uint16_t(10), std::string("Data"), "ten"},
    };
    contents.fileVersion = kVersion;
    // The same resources are written with either optional-header format, so lookups are checked in
    // both PE32 and PE32+ images.
    contents.pe32Plus = pe32Plus;
    return contents;
}

TEST(Resources, FoundByStringIdAndHashIdWithTheirBytes) {
    struct Case {
        LPCSTR name;
        LPCSTR type;
        std::string bytes;
    };
    // Each row spells a key a different way. Text names and types match without regard to case. A
    // "#n" string is parsed as the decimal id n, so "#007" is id 7. MAKEINTRESOURCEA passes the id
    // itself.
    const Case cases[] = {
        {"Intro", "WAVE", Pattern(300)},
        {"intro", "wave", Pattern(300)},  // names compare without case
        {"INTRO", "Wave", Pattern(300)},
        {"Loop", "WAVE", Pattern(4096)},
        {"Empty", "WAVE", ""},
        {MAKEINTRESOURCEA(7), "WAVE", "seven bytes"},
        {"#7", "WAVE", "seven bytes"},
        {"#007", "wave", "seven bytes"},
        {"Data", MAKEINTRESOURCEA(10), "ten"},
        {"DATA", "#10", "ten"},
    };
    // Each format gets its own temp directory and a fresh load, so the two passes share nothing.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        TempDir dir;
        WritePe(dir.Path("sounds.dll"), SampleContents(pe32Plus));
        Loaded module(dir.Path("sounds.dll"));
        ASSERT_NE(module.Get(), nullptr) << module.Error();
        for (const Case& c : cases) {
            // An integer name is not a pointer to text, so it is traced as "#id" instead of being
            // read as a C string.
            SCOPED_TRACE(IS_INTRESOURCE(c.name) ? "#id" : c.name);
            EXPECT_EQ(ResourceBytes(module.Get(), c.name, c.type), c.bytes);
        }
    }
}

TEST(Resources, FindingTwiceGivesTheSameHandle) {
    TempDir dir;
    WritePe(dir.Path("sounds.dll"), SampleContents());
    Loaded module(dir.Path("sounds.dll"));
    ASSERT_NE(module.Get(), nullptr);
    HRSRC first = FindResourceA(module.Get(), "Intro", "WAVE");
    ASSERT_NE(first, nullptr);
    // A different spelling of the same key must return the very same HRSRC, while a different
    // resource gets a different one.
    EXPECT_EQ(FindResourceA(module.Get(), "INTRO", "wave"), first);
    EXPECT_NE(FindResourceA(module.Get(), "Loop", "WAVE"), first);
}

TEST(Resources, MissingTypesAndNamesReportWhichLevelFailed) {
    struct Case {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    // Each row says which directory level gave out: the type, or the name under a type that was
    // found. "#65543" is 65536 + 7, so a parser that cut ids to 16 bits would find resource 7; it
    // must instead be refused as a parameter. The same applies to "#70000" as a type.
    const Case cases[] = {
        {"Outro", "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(8), "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"7", "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},  // a string, not an id
        {"", "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#abc", "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},  // no digits: id 0
        {"Intro", "MIDI", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"Intro", MAKEINTRESOURCEA(11), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"Data", "#11", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#65543", "WAVE", ERROR_INVALID_PARAMETER},  // an id beyond 16 bits
        {"Intro", "#70000", ERROR_INVALID_PARAMETER},
    };
    TempDir dir;
    WritePe(dir.Path("sounds.dll"), SampleContents());
    Loaded module(dir.Path("sounds.dll"));
    ASSERT_NE(module.Get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? "#id" : c.name);
        // FindError clears the last error itself, so each row is checked on its own.
        EXPECT_EQ(FindError(module.Get(), c.name, c.type), c.error);
    }
}

TEST(Resources, FileWithoutResourcesLoadsAndFindsNothing) {
    TempDir dir;
    WritePe(dir.Path("plain.dll"), PeContents{});
    Loaded module(dir.Path("plain.dll"));
    ASSERT_NE(module.Get(), nullptr) << module.Error();
    // Without a resource directory, both a custom type and RT_VERSION fail at the data level, not
    // at the type or name level.
    EXPECT_EQ(FindError(module.Get(), "Intro", "WAVE"), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(FindError(module.Get(), MAKEINTRESOURCEA(1), RT_VERSION), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(Resources, DataFileFlagsAllLoad) {
    // These are the exclusive and image-resource variants of the data-file load. Each Loaded is
    // freed at the end of its loop pass, before the next pass opens the same file.
    const DWORD flags[] = {
        LOAD_LIBRARY_AS_DATAFILE,
        LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE,
        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE,
        LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE,
    };
    TempDir dir;
    WritePe(dir.Path("sounds.dll"), SampleContents());
    for (DWORD flag : flags) {
        SCOPED_TRACE(flag);
        Loaded module(dir.Path("sounds.dll"), flag);
        ASSERT_NE(module.Get(), nullptr) << module.Error();
        EXPECT_EQ(ResourceBytes(module.Get(), "#7", "WAVE"), "seven bytes");
    }
}

TEST(Resources, PathsMayUseBackslashes) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path("sub"));
    WritePe(dir.Path("sub/sounds.dll"), SampleContents());
    // The file is written with a forward slash through dir.Path, but this path is built by hand
    // with backslashes. Both the loader and GetFileVersionInfoSizeA must accept it.
    const std::string path = dir.Root().string() + "\\sub\\sounds.dll";
    Loaded module(path);
    ASSERT_NE(module.Get(), nullptr) << module.Error();
    EXPECT_EQ(ResourceBytes(module.Get(), "Intro", "WAVE"), Pattern(300));
    // Only a non-zero size is checked here; the handle's starting value plays no part.
    DWORD handle = 1;
    EXPECT_NE(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u);
}

// Files that are not PE images, or not there. `layerOnly` marks what Windows
// treats differently: it maps a file cut inside its headers a whole page at a
// time and reads the missing bytes as zeros, and refuses a directory without
// an error code.
struct RefusedFile {
    const char* what;
    std::optional<std::string> bytes;  // none: `name` is left as it is
    // The name is relative to the test's temp directory, so an empty name makes the path the
    // directory itself.
    const char* name;
    // This is the error that must be left after the call fails.
    DWORD error;
    bool layerOnly = false;
};

TEST(Resources, FilesThatAreNotImagesAreRefused) {
    // The cut cases are prefixes of a real image, so their headers start out valid and only the
    // length is wrong. 0xA0 bytes reaches into the optional header, and 64 bytes holds only the
    // DOS header.
    const std::string image = BuildPe(SampleContents());
    const RefusedFile cases[] = {
        {"text", std::string("plain text, long enough to hold a DOS header but nothing like one"), "a.txt",
         ERROR_BAD_EXE_FORMAT},
        {"MZ alone", std::string("MZ"), "mz.dll", ERROR_BAD_EXE_FORMAT},
        {"DOS header only", image.substr(0, 64), "dos.dll", ERROR_BAD_EXE_FORMAT},
        {"headers cut in the optional header", image.substr(0, 0xA0), "cut.dll", ERROR_BAD_EXE_FORMAT, true},
        {"empty file", std::string(), "empty.dll", ERROR_FILE_INVALID},
        {"missing file", std::nullopt, "missing.dll", ERROR_FILE_NOT_FOUND},
        {"missing directory", std::nullopt, "missing/x.dll", ERROR_FILE_NOT_FOUND},
        {"directory", std::nullopt, "", ERROR_ACCESS_DENIED, true},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows marked layerOnly are skipped when the system loader is in use.
        if (c.layerOnly && !quor::platform::kPosixLayer) continue;
        TempDir dir;
        const std::string path = dir.Path(c.name);
        // Rows without bytes write nothing. The path then stays missing or, for an empty name,
        // names the temp directory.
        if (c.bytes) WriteFile(path, *c.bytes);
        Loaded module(path);
        EXPECT_EQ(module.Get(), nullptr);
        EXPECT_EQ(module.Error(), c.error);
    }
    // An empty path fails as a bad parameter, which differs from the not-found code that a missing
    // file gives.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA("", nullptr, kDataFile), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(VersionInfo, RootBlockCarriesTheFileVersion) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        TempDir dir;
        const std::string path = dir.Path("versioned.dll");
        WritePe(path, SampleContents(pe32Plus));
        // The handle starts at 99 so that the check below proves the call writes 0 into it.
        DWORD handle = 99;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << GetLastError();
        EXPECT_EQ(handle, 0u);
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), handle, size, block.data()));

        LPVOID value = nullptr;
        UINT length = 0;
        // Both "\\" and the empty string name the root block, and each must yield one whole
        // VS_FIXEDFILEINFO.
        for (LPCSTR root : {"\\", ""}) {
            ASSERT_TRUE(VerQueryValueA(block.data(), root, &value, &length));
            ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
            // The returned pointer and its length must lie wholly inside the caller's block of
            // size bytes.
            ASSERT_GE(static_cast<char*>(value), block.data());
            ASSERT_LE(static_cast<char*>(value) + length, block.data() + size);
            VS_FIXEDFILEINFO fixed;
            // The struct is copied out with memcpy instead of being read through a pointer into
            // the char buffer that may not be aligned for it.
            std::memcpy(&fixed, value, sizeof fixed);
            // 0xFEEF04BD is the signature that every VS_FIXEDFILEINFO carries.
            EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
            EXPECT_EQ(fixed.dwFileVersionMS, kVersion.Ms());
            EXPECT_EQ(fixed.dwFileVersionLS, kVersion.Ls());
        }
        // The fixture holds no string or translation tables.
        EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
        EXPECT_FALSE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    }
}

TEST(VersionInfo, FilesWithoutOneReportWhy) {
    PeContents unversioned = SampleContents();
    unversioned.fileVersion.reset();
    // This copy keeps the WAVE resources, drops the version, and then adds a version resource of
    // its own.
    PeContents otherId = unversioned;  // a version resource, but not id 1
    // Type 16 is the version type, but the block sits under name 2. The version calls look only
    // for name 1, so this file still reports that no data was found.
    otherId.resources.push_back({uint16_t(16), uint16_t(2), quor::test::VersionBlock(kVersion)});
    // Unlike LoadLibraryExA in the test above, a missing directory gives the path-not-found code
    // here. A text file gives data-not-found, not a bad-format code.
    const RefusedFile cases[] = {
        {"resources but no version", BuildPe(unversioned), "a.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"version under another id", BuildPe(otherId), "b.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no resources", BuildPe(PeContents{}), "c.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"not an image", std::string("plain text, long enough to hold a DOS header but nothing like one"), "d.txt",
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"missing file", std::nullopt, "missing.dll", ERROR_FILE_NOT_FOUND},
        {"missing directory", std::nullopt, "missing/x.dll", ERROR_PATH_NOT_FOUND},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Path(c.name);
        if (c.bytes) WriteFile(path, *c.bytes);
        DWORD handle = 99;
        // The error is cleared before each call, so both the size query and the read are shown to
        // set the same code themselves.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        char block[256];
        SetLastError(0);
        EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// What only this library's layer promises from here on.

TEST(ResourcesLayer, FreedModulesAndForeignResourceHandlesAreRefused) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system does not check resource handles";
    TempDir dir;
    WritePe(dir.Path("a.dll"), SampleContents());
    // This module is loaded without the Loaded wrapper because the test frees it itself and then
    // goes on using the freed value.
    HMODULE a = LoadLibraryExA(dir.Path("a.dll").c_str(), nullptr, kDataFile);
    // The second load opens the same file and must still get a module value of its own.
    Loaded b(dir.Path("a.dll"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_NE(a, b.Get());
    HRSRC resource = FindResourceA(a, "Intro", "WAVE");
    ASSERT_NE(resource, nullptr);
    // A value 8 bytes past a real handle was never handed out, so it must be refused just like
    // null.
    HRSRC fake = reinterpret_cast<HRSRC>(reinterpret_cast<uintptr_t>(resource) + 8);
    const HRSRC refused[] = {nullptr, fake};
    for (HRSRC bad : refused) {
        SetLastError(0);
        EXPECT_EQ(SizeofResource(a, bad), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(LoadResource(a, bad), nullptr);
    }
    // The same resource found through another module is that module's handle.
    SetLastError(0);
    // The resource was found through a, so b rejects it even though b maps the same file.
    EXPECT_EQ(SizeofResource(b.Get(), resource), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadResource(b.Get(), resource), nullptr);

    // After the free, the old module value and its resource handle are both refused, and a second
    // FreeLibrary fails instead of freeing anything.
    ASSERT_TRUE(FreeLibrary(a));
    SetLastError(0);
    EXPECT_EQ(SizeofResource(a, resource), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadResource(a, resource), nullptr);
    EXPECT_EQ(FindError(a, "Intro", "WAVE"), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(a));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // A freed value is never handed out again.
    Loaded again(dir.Path("a.dll"));
    EXPECT_NE(again.Get(), a);
    // The program itself has no resources here.
    EXPECT_EQ(FindError(nullptr, "Intro", "WAVE"), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(ResourcesLayer, OnlyDataFileLoadsAreSupported) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system loads images too";
    TempDir dir;
    WritePe(dir.Path("a.dll"), SampleContents());
    // Every value here lacks a data-file bit or adds an unknown bit, and each is refused as
    // unsupported. Zero and image-resource alone load images, and 0x8 rides along with the
    // data-file flag in the last entry.
    const DWORD flags[] = {0, 0x1 /* DONT_RESOLVE_DLL_REFERENCES */, 0x8 /* WITH_ALTERED_SEARCH_PATH */,
                           LOAD_LIBRARY_AS_IMAGE_RESOURCE, LOAD_LIBRARY_AS_DATAFILE | 0x8};
    for (DWORD flag : flags) {
        SCOPED_TRACE(flag);
        Loaded module(dir.Path("a.dll"), flag);
        EXPECT_EQ(module.Get(), nullptr);
        EXPECT_EQ(module.Error(), DWORD(ERROR_NOT_SUPPORTED));
    }
    // The second argument must be null. Here it is pointed at a local int, and that alone must
    // make the load fail.
    int file = 0;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(dir.Path("a.dll").c_str(), &file, kDataFile), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(ResourcesLayer, AllocationFailureIsReported) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "allocation is the system's";
    quor::test::FaultGuard guard;
    TempDir dir;
    WritePe(dir.Path("a.dll"), SampleContents());
    // The first allocation is made to fail. It is armed after WritePe, so it falls on the load
    // below, and Fired confirms that the load reached it.
    quor::fault::FailNth(quor::fault::Site::Alloc, 1);
    Loaded failed(dir.Path("a.dll"));
    EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
    EXPECT_EQ(failed.Get(), nullptr);
    EXPECT_EQ(failed.Error(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // A second load of the same file then succeeds, so the failed attempt did not break later
    // loads.
    Loaded loaded(dir.Path("a.dll"));
    EXPECT_NE(loaded.Get(), nullptr);
}

// Every way a lookup can end on a damaged file.
bool IsLookupFailure(DWORD error) {
    // Only these four not-found codes count. Any other code, ERROR_INVALID_HANDLE included, fails
    // the caller's check.
    return error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
           error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_RESOURCE_LANG_NOT_FOUND;
}

PeContents SmallContents();

// Loads a damaged copy of SmallContents(): it is refused as a whole, or each
// lookup either fails as a lookup fails or finds bytes inside the file. Where
// the damage cannot have changed what is found (`exact`), found bytes and the
// version are the true ones.
void ExpectRefusedOrSound(const std::string& path, bool exact) {
    Loaded module(path);
    // A damaged file that is refused must be refused as bad format. No other load error is
    // accepted.
    if (module.Get() == nullptr) {
        EXPECT_EQ(module.Error(), DWORD(ERROR_BAD_EXE_FORMAT));
        return;
    }
    struct Lookup {
        LPCSTR name;
        std::string bytes;
    };
    // The expected bytes are the ones SmallContents writes, so changing one means changing the
    // other.
    const Lookup lookups[] = {{"Intro", Pattern(40)}, {"Loop", Pattern(64)}, {"#7", "seven bytes"}};
    for (const Lookup& lookup : lookups) {
        // The error is cleared so that the code checked below is the one left by the failing
        // lookup.
        SetLastError(0);
        const auto bytes = ResourceBytes(module.Get(), lookup.name, "WAVE");
        if (!bytes) {
            EXPECT_TRUE(IsLookupFailure(GetLastError())) << lookup.name << ": " << GetLastError();
        } else if (exact) {
            EXPECT_EQ(*bytes, lookup.bytes) << lookup.name;
        }
    }
    // A size of zero is accepted only when the reason given is that no version data was found.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    if (size == 0) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
        return;
    }
    std::vector<char> block(size);
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    // A block with no readable root is accepted. A root that is returned must still be whole and
    // inside the buffer.
    if (!VerQueryValueA(block.data(), "\\", &value, &length)) return;
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    ASSERT_GE(static_cast<char*>(value), block.data());
    ASSERT_LE(static_cast<char*>(value) + length, block.data() + size);
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    if (exact) {
        EXPECT_EQ(fixed.dwFileVersionLS, kVersion.Ls());
    }
}

// Small enough to damage at every byte: WAVE "Intro", "Loop" and #7, and the version.
PeContents SmallContents() {
    // The payloads are kept to 40 and 64 bytes because the tests below write and load the image
    // once for every byte in it.
    PeContents contents;
    contents.resources = {
        {std::string("WAVE"), std::string("Intro"), Pattern(40)},
        {std::string("WAVE"), std::string("Loop"), Pattern(64)},
        {std::string("WAVE"), uint16_t(7), "seven bytes"},
    };
    contents.fileVersion = kVersion;
    return contents;
}

TEST(ResourcesLayer, EveryTruncationIsRefusedOrReadsTrueBytes) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system maps short files as it likes";
    const std::string image = BuildPe(SmallContents());
    TempDir dir;
    const std::string path = dir.Path("cut.dll");
    // Every prefix from 1 byte up to one short of the whole image is written to the same path and
    // loaded. exact holds because cutting removes bytes but never changes the ones that remain.
    for (size_t length = 1; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(path, image.substr(0, length));
        ExpectRefusedOrSound(path, true);
    }
}

// Four bytes are read little-endian, with the loop going from the high byte down. For the bytes 4C
// 01 00 00, value goes 0, 0, 0x01, then 0x14C.
uint32_t Read32(const std::string& image, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[at + i]);
    return value;
}

// This is the inverse of Read32: byte i gets bits 8i through 8i+7, so 0x1070 is written as 70 10
// 00 00.
void Write32(std::string& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

TEST(ResourcesLayer, DamagedFieldsAreRefusedOrFindNothing) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system's loader decides for itself";
    // One resource, WAVE "INTRO", so that every field sits at a known place:
    // headers from kPeHeaderOffset (optional header at +24, data directories
    // at +120, the section header at +248), the root directory at 0x200, the
    // name directory at 0x218, the language directory at 0x230, the data
    // entry at 0x248 and the strings at 0x258. `was` pins that layout down.
    PeContents contents;
    contents.resources = {{std::string("WAVE"), std::string("Intro"), Pattern(16)}};
    const std::string image = BuildPe(contents);
    // The fixture writer places the PE headers at pe, and the header rows below are offsets from
    // it.
    constexpr uint32_t pe = quor::test::kPeHeaderOffset;
    struct Case {
        const char* what;
        uint32_t at;
        // This is the value the field must hold in the undamaged image, checked before any write.
        uint32_t was;
        uint32_t value;
        // A value of 0 means the damaged image must still load.
        DWORD loadError;  // 0: loads
        // A value of 0 means the lookup must still return the true 16 bytes.
        DWORD findError;  // 0: finds the true bytes
    };
    // Directory offsets are relative to the root at 0x200, and a set high bit marks a string name
    // or a subdirectory. So 0x80000058 is the name at 0x258, 0x80000018 is the name directory at
    // 0x218, and 0x48 is the data entry at 0x248. Data at RVA 0x1070 sits 0x70 into a 0x200-byte
    // section, so a size of 0x190 would fit exactly and 0x191 overruns by one byte. "Name
    // directory is itself" must end at the language level instead of looping.
    const Case cases[] = {
        {"e_lfanew past the end", 0x3C, pe, 0xFFFFFFF0, ERROR_BAD_EXE_FORMAT, 0},
        {"e_lfanew at the last bytes", 0x3C, pe, uint32_t(image.size() - 2), ERROR_BAD_EXE_FORMAT, 0},
        {"signature", pe, 0x4550, 0x4551, ERROR_BAD_EXE_FORMAT, 0},
        {"sections past the end", pe + 4, 0x0001014C, 0xFFFF014C, ERROR_BAD_EXE_FORMAT, 0},
        {"optional header past the end", pe + 20, 0x210200E0, 0x2102FFFF, ERROR_BAD_EXE_FORMAT, 0},
        {"optional header too short", pe + 20, 0x210200E0, 0x21020040, ERROR_BAD_EXE_FORMAT, 0},
        {"optional header magic", pe + 24, 0x0E010B, 0x0E0107, ERROR_BAD_EXE_FORMAT, 0},
        {"two data directories", pe + 116, 16, 2, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resource RVA in no section", pe + 136, 0x1000, 0x5000, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resource RVA at the top", pe + 136, 0x1000, 0xFFFFFFFF, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"section data past the end", pe + 268, 0x200, 0xFFFFFF00, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"section data larger than the file", pe + 264, 0x200, 0xFFFFFFFF, 0, 0},
        {"root entries past the end", 0x20C, 0x1, 0xFFFF, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"type name past the end", 0x210, 0x80000058, 0xFFFFFFFF, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"type name length past the end", 0x258, 0x00570004, 0x0057FFFF, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"type is a leaf", 0x214, 0x80000018, 0x48, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"type directory is the root", 0x214, 0x80000018, 0x80000000, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type directory past the end", 0x214, 0x80000018, 0xFFFFFFFF, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name entries past the end", 0x224, 0x1, 0xFFFF0001, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name directory is itself", 0x22C, 0x80000030, 0x80000018, 0, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"no languages", 0x23C, 0x10000, 0, 0, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"language is a directory", 0x244, 0x48, 0x80000000, 0, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"data entry past the end", 0x244, 0x48, 0x7FFFFFF0, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"data RVA past the section", 0x248, 0x1070, 0xFFFFFFF0, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"data RVA zero", 0x248, 0x1070, 0, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"data size past the end", 0x24C, 16, 0xFFFFFFFF, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"data size past the section", 0x24C, 16, 0x200 - 0x70 + 1, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    TempDir dir;
    const std::string path = dir.Path("damaged.dll");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checking was first makes sure each write lands on the field it names. A change to the
        // fixture layout fails here instead of silently damaging other bytes.
        ASSERT_EQ(Read32(image, c.at), c.was);
        // Each row starts from a fresh copy of the whole image, so exactly one field is damaged
        // per case.
        std::string damaged = image;
        Write32(damaged, c.at, c.value);
        WriteFile(path, damaged);
        Loaded module(path);
        if (c.loadError != 0) {
            EXPECT_EQ(module.Get(), nullptr);
            EXPECT_EQ(module.Error(), c.loadError);
            continue;
        }
        ASSERT_NE(module.Get(), nullptr) << module.Error();
        if (c.findError == 0) {
            EXPECT_EQ(ResourceBytes(module.Get(), "Intro", "WAVE"), Pattern(16));
        } else {
            EXPECT_EQ(FindError(module.Get(), "Intro", "WAVE"), c.findError);
        }
    }
}

TEST(ResourcesLayer, DirectoriesAreScannedNotBisected) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system may bisect";
    // Two named types, swapped out of order: both are still found.
    PeContents contents;
    contents.resources = {{std::string("AAAA"), uint16_t(1), "a"}, {std::string("ZZZZ"), uint16_t(1), "z"}};
    std::string image = BuildPe(contents);
    // The root directory's 16-byte header is followed by 8-byte entries, so first is the first
    // type entry. The loop swaps it with the second entry, which puts ZZZZ ahead of AAAA.
    const uint32_t first = 0x200 + 16;
    for (uint32_t i = 0; i < 8; ++i) std::swap(image[first + i], image[first + 8 + i]);
    TempDir dir;
    WriteFile(dir.Path("unsorted.dll"), image);
    Loaded module(dir.Path("unsorted.dll"));
    ASSERT_NE(module.Get(), nullptr);
    EXPECT_EQ(ResourceBytes(module.Get(), "#1", "AAAA"), "a");
    EXPECT_EQ(ResourceBytes(module.Get(), "#1", "ZZZZ"), "z");
}

TEST(ResourcesLayer, TheFirstLanguageIsTaken) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system prefers the user's language";
    PeContents contents;
    // The two entries share a type and a name and differ only in language id.
    contents.resources = {{std::string("WAVE"), std::string("Intro"), "english", 0x0409},
                          {std::string("WAVE"), std::string("Intro"), "deutsch", 0x0407}};
    TempDir dir;
    WritePe(dir.Path("languages.dll"), contents);
    Loaded module(dir.Path("languages.dll"));
    ASSERT_NE(module.Get(), nullptr);
    EXPECT_EQ(ResourceBytes(module.Get(), "Intro", "WAVE"), "deutsch");  // 0x0407 sorts first
}

TEST(VersionInfoLayer, ShortBufferIsRefusedRatherThanCut) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system cuts the block";
    TempDir dir;
    const std::string path = dir.Path("versioned.dll");
    WritePe(path, SampleContents());
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // The buffer is filled with 'x' so that the check below shows a refused call writes nothing,
    // not even a prefix.
    std::vector<char> block(size, 'x');
    SetLastError(0);
    // One byte short of the reported size is refused outright.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(block, std::vector<char>(size, 'x'));
    // A null buffer is refused even when the full size is given.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size, nullptr));
}

TEST(VersionInfoLayer, DamagedBlocksAreRefused) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system reads what it is given";
    const std::string good = quor::test::VersionBlock(kVersion);
    // Each call stores a 16-bit little-endian value at the given offset in a fresh copy of the
    // good block.
    auto with16 = [&](size_t at, uint16_t value) {
        std::string block = good;
        block[at] = static_cast<char>(value & 0xFF);
        block[at + 1] = static_cast<char>(value >> 8);
        return block;
    };
    std::string badSignature = good;
    // Byte 40 is the first byte of the fixed part's signature, since the header runs 6 bytes plus
    // a 32-byte key to 38 and is then padded to 40.
    badSignature[40] ^= 1;
    struct Case {
        const char* what;
        std::string block;
        bool sized;  // GetFileVersionInfoSizeA accepts it
    };
    // The layout is wLength at 0, wValueLength at 2, then a UTF-16 key from offset 6 to 38 and a
    // 52-byte fixed part at 40. A length of 80 therefore ends before 40 + 52 = 92, and a length of
    // 20 cannot even hold the key. 'X' replaces the key's second character.
    const Case cases[] = {
        {"cut short of its length", good.substr(0, 60), false},
        {"length past the resource", with16(0, 0xFFFF), false},
        {"length short of the key", with16(0, 20), false},
        {"four bytes", good.substr(0, 4), false},
        {"wrong key", with16(8, 'X'), false},
        {"no fixed part", with16(2, 0), true},
        {"fixed part longer than the block", with16(0, 80), true},
        {"wrong signature", badSignature, true},
    };
    TempDir dir;
    const std::string path = dir.Path("versioned.dll");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeContents contents;
        contents.resources = {{uint16_t(16), uint16_t(1), c.block}};
        WritePe(path, contents);
        SetLastError(0);
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
        // Rows with a bad outer length or key are rejected when the size is taken. The remaining
        // rows are returned whole and fail only when their root is queried.
        if (!c.sized) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
            continue;
        }
        // An accepted block is sized exactly as the resource that holds it.
        ASSERT_EQ(size, c.block.size());
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
        LPVOID value = nullptr;
        UINT length = 0;
        EXPECT_FALSE(VerQueryValueA(block.data(), "\\", &value, &length));
    }
}

TEST(ResourcesLayer, EveryFlippedByteIsReadInBounds) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system's loader decides for itself";
    const std::string image = BuildPe(SmallContents());
    TempDir dir;
    const std::string path = dir.Path("flipped.dll");
    // Each byte is inverted in turn, one per pass. exact is false because a flip in the data may
    // change what is found.
    for (size_t at = 0; at < image.size(); ++at) {
        SCOPED_TRACE(at);
        std::string flipped = image;
        flipped[at] = static_cast<char>(~flipped[at]);
        WriteFile(path, flipped);
        ExpectRefusedOrSound(path, false);
    }
}

}  // namespace
