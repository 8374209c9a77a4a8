// SPDX-License-Identifier: MIT
// A registry key of the test's own, the same on both platforms: a new key
// HKEY_CURRENT_USER\Software\quor-tests\<random>, whose whole tree is deleted
// when the sandbox goes. On POSIX the layer's database is moreover a file in
// a temporary directory of the test's own (through the layer's
// QUOR_REGISTRY_FILE), which child processes inherit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace quor::test {

class RegistrySandbox {
public:
    RegistrySandbox();  // throws std::runtime_error when the key cannot be made
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    HKEY Key() const { return m_key; }
    // The key's path below HKEY_CURRENT_USER.
    const std::string& Path() const { return m_path; }
    // The database file on POSIX; empty on Windows.
    std::string File() const;
    // The temporary directory, on POSIX; null on Windows.
    const TempDir* Dir() const { return m_dir.get(); }

private:
    std::unique_ptr<TempDir> m_dir;
    std::optional<ScopedEnv> m_file;
    std::string m_path;
    HKEY m_key = nullptr;
};

// A name no other test run uses: a prefix and a random number.
std::string UniqueName(const std::string& prefix);

// Deletes every sub-key below `key`, depth first, as CRegKey::DeleteTree does
// (through a handle of its own: the caller keeps `key`); the status of the
// first call that failed.
LONG DeleteTree(HKEY key);

// The names of the sub-keys or of the values of `key`, in enumeration order.
std::vector<std::string> SubKeyNames(HKEY key);
std::vector<std::string> ValueNames(HKEY key);

// How many key handles this process holds open, where the platform layer
// tells (on POSIX); nullopt on Windows.
std::optional<size_t> OpenKeyCount();

}  // namespace quor::test
