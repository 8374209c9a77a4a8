// SPDX-License-Identifier: MIT
// Registry values through CRegKey against SQLite used directly on a file of
// the same settings (write-ahead log, no sync per commit) in the same run:
// setting a value, reading it back, and enumerating the names of 1,000
// values. The baseline is one plain table with prepared statements, so the
// ratio is what the registry's semantics (handles, key checks, case-insensitive
// names, one transaction per call) cost on top of the database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "module/quor.h"

namespace {

// Both the registry key "many" and the plain table hold this many values, and each enumeration
// benchmark stops with an error when one pass counts a different number.
constexpr int kValues = 1000;

// Made anew, empty, once per run.
const std::filesystem::path& BenchDir() {
    // The lambda runs once, on the first call. remove_all before create_directories drops files
    // from any earlier run, so registry.db and plain.db start empty and the CREATE TABLE in
    // PlainTable meets no existing table.
    static const std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / "quor-bench" / "registry";
        std::filesystem::remove_all(made);
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// A registry file of the run's own, with a key of 1,000 values ready.
CRegKey& Key() {
    static CRegKey* key = [] {
        const std::string file = (BenchDir() / "registry.db").string();
        // The variable is set before the first CRegKey here is constructed, and its value names a
        // file inside the run's fresh directory.
        setenv("QUOR_REGISTRY_FILE", file.c_str(), 1);
        CRegKey root(HKEY_CURRENT_USER);
        char path[] = "Software\\quor-bench";
        // `made` is held by the static for the whole process and never released. `many` is
        // released once it is filled, and ManyValues opens it again with GetSubKey.
        CRegKey* made = root.CreateSubKey(path);
        CRegKey* many = made->CreateSubKey(const_cast<char*>("many"));
        for (int i = 0; i < kValues; ++i) {
            std::string name = "value " + std::to_string(i);
            many->SetKeyNum(name.data(), ULONG(i));
        }
        DeleteRegKey(&many);
        return made;
    }();
    return *key;
}

CRegKey& ManyValues() {
    // Calling Key() first means the file, the key and its 1,000 values exist before "many" is
    // opened. The opened key lives for the rest of the process.
    static CRegKey* many = Key().GetSubKey(const_cast<char*>("many"));
    return *many;
}

// The baseline: one table in a file of its own, opened as the layer opens its file.
struct PlainTable {
    PlainTable() {
        const std::string file = (BenchDir() / "plain.db").string();
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE v(name TEXT PRIMARY KEY, data BLOB);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO v VALUES(?1, ?2)", -1, &set, nullptr);
        sqlite3_prepare_v2(db, "SELECT data FROM v WHERE name = ?1", -1, &get, nullptr);
        // LIKE 'many %' matches only the 1,000 rows the constructor writes and leaves out the
        // "number" and "read" rows. That keeps the count equal to kValues. ORDER BY rowid returns
        // them in insertion order.
        sqlite3_prepare_v2(db, "SELECT name FROM v WHERE name LIKE 'many %' ORDER BY rowid", -1, &all, nullptr);
        for (int i = 0; i < kValues; ++i) Set(("many " + std::to_string(i)).c_str(), ULONG(i));
    }
    void Set(const char* name, ULONG number) {
        // With SQLITE_STATIC the name is not copied, so it must stay valid until step and reset
        // finish, and both happen inside this call. SQLITE_TRANSIENT copies the local `number`
        // before it goes out of scope.
        sqlite3_bind_text(set, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_blob(set, 2, &number, sizeof number, SQLITE_TRANSIENT);
        sqlite3_step(set);
        sqlite3_reset(set);
    }
    ULONG Get(const char* name) {
        ULONG number = 0;
        sqlite3_bind_text(get, 1, name, -1, SQLITE_STATIC);
        // Only a row whose blob has exactly sizeof(ULONG) bytes is decoded. A missing name or a
        // blob of another size returns 0.
        if (sqlite3_step(get) == SQLITE_ROW && sqlite3_column_bytes(get, 0) == sizeof number) {
            number = *static_cast<const ULONG*>(sqlite3_column_blob(get, 0));
        }
        sqlite3_reset(get);
        return number;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* all = nullptr;
};

PlainTable& Plain() {
    // The table is allocated once and never deleted, so the database and its three statements stay
    // open across every benchmark that calls Plain(). Setup happens before the timed loop of the
    // first caller.
    static PlainTable* table = new PlainTable;
    return *table;
}

void BM_SetValue_quor(benchmark::State& state) {
    CRegKey& key = Key();
    ULONG n = 0;
    char name[] = "number";
    for (auto _ : state) {
        // The pre-increment stores a different number on each call, so no call writes the value it
        // replaces.
        if (!key.SetKeyNum(name, ++n)) state.SkipWithError("set failed");
    }
}

void BM_SetValue_plain(benchmark::State& state) {
    PlainTable& table = Plain();
    ULONG n = 0;
    for (auto _ : state) table.Set("number", ++n);
}

void BM_GetValue_quor(benchmark::State& state) {
    CRegKey& key = Key();
    char name[] = "read";
    // The value is written once, outside the timed loop, so only GetKeyNum is measured.
    key.SetKeyNum(name, 7);
    for (auto _ : state) benchmark::DoNotOptimize(key.GetKeyNum(name));
}

void BM_GetValue_plain(benchmark::State& state) {
    PlainTable& table = Plain();
    table.Set("read", 7);
    for (auto _ : state) benchmark::DoNotOptimize(table.Get("read"));
}

void BM_Enumerate1000_quor(benchmark::State& state) {
    CRegKey& key = ManyValues();
    char name[64];
    for (auto _ : state) {
        ULONG count = 0;
        while (key.EnumerateValues(count, name, sizeof name)) ++count;
        if (count != kValues) state.SkipWithError("enumeration came short");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_Enumerate1000_plain(benchmark::State& state) {
    PlainTable& table = Plain();
    char name[64];
    for (auto _ : state) {
        int count = 0;
        // This matches the registry side's work by stepping every row and copying its name into
        // the same 64-byte buffer. sqlite3_reset then rewinds the statement for the next
        // iteration.
        while (sqlite3_step(table.all) == SQLITE_ROW) {
            std::snprintf(name, sizeof name, "%s", reinterpret_cast<const char*>(sqlite3_column_text(table.all, 0)));
            ++count;
        }
        sqlite3_reset(table.all);
        if (count != kValues) state.SkipWithError("enumeration came short");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

BENCHMARK(BM_SetValue_quor)->Name("SetValue/quor");
BENCHMARK(BM_SetValue_plain)->Name("SetValue/plain");
BENCHMARK(BM_GetValue_quor)->Name("GetValue/quor");
BENCHMARK(BM_GetValue_plain)->Name("GetValue/plain");
BENCHMARK(BM_Enumerate1000_quor)->Name("Enumerate1000/quor")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enumerate1000_plain)->Name("Enumerate1000/plain")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Case times arrive in nanoseconds even for the microsecond-unit cases. For example,
    // Enumerate1000 at 250,000 ns prints 250.00 us, which is 0.25 us per value and 0.25 ms for
    // 1,000.
    return quor::bench::RunWithRatios(argc, argv, [](const quor::bench::CaseTimes& times) {
        std::printf("\nregistry through CRegKey, per call:\n");
        for (const char* name : {"SetValue/quor", "GetValue/quor"}) {
            const auto it = times.find(name);
            if (it != times.end()) std::printf("  %-20s %10.2f us\n", name, it->second / 1000.0);
        }
        const auto it = times.find("Enumerate1000/quor");
        if (it != times.end()) {
            std::printf("  %-20s %10.2f us per value, %.2f ms for 1,000\n", "Enumerate1000/quor",
                        it->second / 1000.0 / kValues, it->second / 1e6);
        }
    });
}
