// SPDX-License-Identifier: MIT
// "Fail the nth call, for every n": a scenario is run again and again with
// the 1st, 2nd, 3rd ... call at one fault site failing, until a run in which
// nothing failed, so that every failure path the scenario can reach is taken
// once. The scenario checks its own results after each run; the leak checker
// of the sanitizer build watches the whole loop, and `Unchanged` lets a table
// add the library's own counts (descriptors, registry keys) to every run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fault.h"

namespace quor::test {

// Runs `scenario(nth)` with the nth call at `site` failing, n = 1, 2, ...,
// until a run in which none failed, or until a run fails a check (the loop
// then stops, with n in the failure's trace). Returns that last n: the calls
// the scenario makes at the site, plus one; 0 when it never ran clean.
inline int FailEachCall(fault::Site site, const std::function<void(int nth)>& scenario, int limit = 400) {
    for (int nth = 1; nth <= limit; ++nth) {
        SCOPED_TRACE("failing call " + std::to_string(nth));
        fault::FailNth(site, nth);
        scenario(nth);
        const bool fired = fault::Fired(site);
        fault::Reset();
        if (::testing::Test::HasFailure()) return nth;
        if (!fired) return nth;
    }
    ADD_FAILURE() << "the scenario never ran without an injected failure";
    return 0;
}

// One row of a subsystem's table: a scenario run under the loop at one site.
struct FailureCase {
    const char* name;
    fault::Site site;
    // The least number of runs: a scenario that reaches the site fewer times
    // than this no longer exercises what the row is about.
    int leastRuns;
    std::function<void(int nth)> scenario;
};

// The row's name and site, for a trace.
inline std::string Describe(const FailureCase& row) {
    return std::string(row.name) + " (site " + std::to_string(static_cast<int>(row.site)) + ")";
}

// Runs every row of `table` under the loop; `check` runs after each run of
// every row (counts of what must have been given back, say).
inline void RunTable(const std::vector<FailureCase>& table, const std::function<void()>& check = {}) {
    for (const FailureCase& row : table) {
        SCOPED_TRACE(Describe(row));
        const int runs = FailEachCall(row.site, [&](int nth) {
            row.scenario(nth);
            if (check) check();
        });
        EXPECT_GE(runs, row.leastRuns) << "the scenario reached the site fewer times than it should";
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace quor::test
