// SPDX-License-Identifier: MIT
#include "platform/posix/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quor::posix {
namespace {

// getpwuid_r's buffer starts at the system's suggestion (at least 16 KiB) and
// doubles while the entry does not fit, up to this bound: a database that
// answers ERANGE for ever cannot make the search go on without end.
constexpr size_t kMaxEntryBuffer = size_t{1} << 20;

// The home of the user's entry in the password database; false without one.
bool PasswordDatabaseHome(std::string& out) {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = suggested > 16384 ? static_cast<size_t>(suggested) : 16384;
    for (; size <= kMaxEntryBuffer; size *= 2) {
        std::vector<char> buffer(size);
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) continue;
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return false;
        out.assign(found->pw_dir);
        return true;
    }
    return false;
}

}  // namespace

bool HomeDirectory(RelativeHome relative, std::string& out) {
    out.clear();
    const char* home = std::getenv("HOME");
    const bool usable = home != nullptr && *home != '\0' && (home[0] == '/' || relative == RelativeHome::Refuse);
    if (usable) {
        out.assign(home);
    } else if (!PasswordDatabaseHome(out)) {
        return false;
    }
    if (out.empty() || out[0] != '/') return false;
    DropTrailingSlashes(out);
    return true;
}

void DropTrailingSlashes(std::string& folder) noexcept {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
}

}  // namespace quor::posix
