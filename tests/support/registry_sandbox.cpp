// SPDX-License-Identifier: MIT
#include "tests/support/registry_sandbox.h"

#include <random>
#include <stdexcept>

#include "system/reg_key.h"

namespace quor::test {

std::string UniqueName(const std::string& prefix) {
    std::random_device entropy;
    return prefix + std::to_string(entropy()) + "-" + std::to_string(entropy());
}

RegistrySandbox::RegistrySandbox() {
    if (quor::platform::kPosixLayer) {
        m_dir = std::make_unique<TempDir>();
        m_file.emplace("QUOR_REGISTRY_FILE", m_dir->Path("registry.db"));
    }
    m_path = "Software\\quor-tests\\" + UniqueName("run-");
    const LONG status = RegCreateKeyA(HKEY_CURRENT_USER, m_path.c_str(), &m_key);
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create HKEY_CURRENT_USER\\" + m_path + ": " + std::to_string(status));
    }
}

RegistrySandbox::~RegistrySandbox() {
    DeleteTree(m_key);
    RegCloseKey(m_key);
    RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
    // The parent stays while another run's sandbox is below it.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\quor-tests");
}

std::string RegistrySandbox::File() const { return m_dir ? m_dir->Path("registry.db") : std::string(); }

LONG DeleteTree(HKEY key) {
    HKEY own = nullptr;
    const LONG opened = RegOpenKeyExA(key, "", 0, MAXIMUM_ALLOWED, &own);
    if (opened != ERROR_SUCCESS) return opened;
    return CRegKey(own).DeleteTree();
}

std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        if (RegEnumValueA(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name.data(), size);
    }
    return names;
}

std::optional<size_t> OpenKeyCount() {
#ifdef _WIN32
    return std::nullopt;
#else
    return quor::posix::OpenRegistryKeyCount();
#endif
}

}  // namespace quor::test
