// SPDX-License-Identifier: MIT
// The POSIX layer's one home-folder rule, as the Wine-style prefix (which
// refuses a relative $HOME) and the registry's file (which passes over it)
// both take it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/home.h"
#include "tests/support/environment.h"

namespace {

using quor::posix::HomeDirectory;
using quor::posix::RelativeHome;
using quor::test::ScopedEnv;

// The home that the password database gives this user, as the rule finds it
// with $HOME unset.
std::string DatabaseHome() {
    ScopedEnv unset("HOME", std::nullopt);
    std::string home;
    EXPECT_TRUE(HomeDirectory(RelativeHome::Refuse, home));
    return home;
}

TEST(HomeDirectory, HomeElseThePasswordDatabase) {
    const std::string database = DatabaseHome();
    ASSERT_FALSE(database.empty());
    EXPECT_EQ(database.front(), '/');
    struct Case {
        std::optional<std::string> home;  // $HOME; none: unset
        RelativeHome relative;
        std::optional<std::string> found;  // none: no home
    };
    const Case cases[] = {
        {"/home/h", RelativeHome::Refuse, "/home/h"},
        {"/home/h//", RelativeHome::Skip, "/home/h"},
        {"/", RelativeHome::Refuse, "/"},
        {"//", RelativeHome::Skip, "/"},
        {std::nullopt, RelativeHome::Skip, database},
        {"", RelativeHome::Refuse, database},
        {"home/h", RelativeHome::Refuse, std::nullopt},
        {"home/h", RelativeHome::Skip, database},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)") + (c.relative == RelativeHome::Skip ? ", skip" : ", refuse"));
        ScopedEnv home("HOME", c.home);
        std::string found = "untouched";
        EXPECT_EQ(HomeDirectory(c.relative, found), c.found.has_value());
        if (c.found) {
            EXPECT_EQ(found, *c.found);
        }
    }
}

}  // namespace
