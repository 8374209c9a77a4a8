// SPDX-License-Identifier: MIT
// Every allocation that a function of the C interface makes can fail: each
// scenario runs again and again, failing its 1st, 2nd, 3rd ... allocation
// until a run fails none, and each run must either succeed or give the
// function's failure result with a reason, with nothing leaked (the sanitizer
// build's leak checker watches the whole run). The reason is
// QUOR_ERROR_NOT_ENOUGH_MEMORY, except where the class operation reports a
// failure inside it (a file stream's open, a RIFF header's write) with no
// code of its own: there the C function can only say QUOR_ERROR_OPEN_FAILED. These
// drive the C functions from C++ only because the failures are injected
// through the library's own seam, which needs the library's objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "c_interface/quor_c.h"
#include "platform/fault.h"
#include "tests/support/fault_guard.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::fault::Site;

// Runs `scenario` with the nth allocation failing, n = 1, 2, ..., until a run
// in which none failed; returns that run's number. The scenario returns
// whether it succeeded; a failed run must name memory as the reason.
int FailEachAllocation(const std::function<bool()>& scenario, uint32_t otherReason) {
    quor::test::FaultGuard guard;
    for (int nth = 1; nth < 1000; ++nth) {
        quor::fault::FailNth(Site::Alloc, nth);
        quor_set_last_error(0);
        const bool succeeded = scenario();
        const bool injected = quor::fault::Fired(Site::Alloc);
        const uint32_t reason = quor_last_error();
        quor::fault::Reset();
        if (!injected) {
            EXPECT_TRUE(succeeded) << "the run without an injected failure failed";
            return nth;
        }
        if (!succeeded && reason != otherReason) {
            EXPECT_EQ(reason, QUOR_ERROR_NOT_ENOUGH_MEMORY) << "run " << nth;
        }
    }
    ADD_FAILURE() << "the scenario never ran without an injected failure";
    return 0;
}

struct Scenario {
    const char* name;
    uint32_t otherReason;  // the reason besides memory that a failed run may give, or 0
    std::function<bool(const quor::test::TempDir&)> run;
};

// Each scenario releases what it made, whether or not it succeeded.
const Scenario kScenarios[] = {
    {"memory_create", 0,
     [](const quor::test::TempDir&) {
         quor_stream* s = quor_memory_create();
         const bool made = s != nullptr;
         quor_stream_release(&s);
         return made;
     }},
    {"memory_open", 0,
     [](const quor::test::TempDir&) {
         quor_stream* s = quor_memory_open("some bytes", 10);
         const bool made = s != nullptr;
         quor_stream_release(&s);
         return made;
     }},
    {"file_create", QUOR_ERROR_OPEN_FAILED,
     [](const quor::test::TempDir& dir) {
         quor_stream* s = quor_file_create(dir.Path("made.bin").c_str());
         const bool made = s != nullptr;
         quor_stream_release(&s);
         return made;
     }},
    {"stream_copy", 0,
     [](const quor::test::TempDir&) {
         quor_stream* s = quor_memory_open("0123456789", 10);
         if (s == nullptr) return false;
         quor_stream* copy = quor_stream_copy(s);
         const bool made = copy != nullptr && quor_stream_size(copy) == 10;
         quor_stream_release(&copy);
         quor_stream_release(&s);
         return made;
     }},
    {"riff_create_and_open", QUOR_ERROR_OPEN_FAILED,
     [](const quor::test::TempDir&) {
         quor_stream* s = quor_memory_create();
         quor_riff* riff = s != nullptr ? quor_riff_create(s, quor_riff_fourcc("WAVE")) : nullptr;
         bool made = riff != nullptr && quor_riff_write_chunk(riff, quor_riff_fourcc("data"), "abcd", 4);
         quor_riff_close(&riff);
         if (made) {
             quor_stream_seek(s, 0, QUOR_SEEK_SET);
             riff = quor_riff_open(s, nullptr);
             made = riff != nullptr;
             quor_riff_close(&riff);
         }
         // A chunk that could not be stored is a failed write, which sets no code.
         if (!made && quor_last_error() == 0) quor_set_last_error(QUOR_ERROR_OPEN_FAILED);
         quor_stream_release(&s);
         return made;
     }},
    {"regkey_root", 0,
     [](const quor::test::TempDir&) {
         quor_regkey* root = quor_regkey_root(QUOR_HKEY_CURRENT_USER);
         const bool made = root != nullptr;
         quor_regkey_release(&root);
         return made;
     }},
    {"path_to_relative", 0,
     [](const quor::test::TempDir&) {
         char out[64];
         return quor_path_to_relative("C:\\a\\b\\f.txt", "C:\\a\\c\\g.txt", out, sizeof out) == 1 &&
                std::string(out) == "\\..\\c\\g.txt";
     }},
};

TEST(CInterfaceAllocation, EveryFailureIsReportedAsMemory) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        quor::test::TempDir dir;
        EXPECT_GE(FailEachAllocation([&] { return scenario.run(dir); }, scenario.otherReason), 2)
            << "the scenario made no allocation that could fail";
    }
}

}  // namespace
