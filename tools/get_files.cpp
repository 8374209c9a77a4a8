// SPDX-License-Identifier: MIT
#include "tools/get_files.h"

#include <filesystem>
#include <system_error>

namespace quor::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPartSuffix = ".part";
constexpr int kPartNames = 100;  // FILE.part, then FILE.part.1 ... FILE.part.99

std::string NumberedPartName(const std::string& target, int number) {
    // Appended piece by piece: "." + to_string trips a false -Wrestrict of GCC 12 at -O2.
    std::string name = PartName(target);
    if (number != 0) {
        name += '.';
        name += std::to_string(number);
    }
    return name;
}

}  // namespace

std::string PartName(const std::string& target) { return target + kPartSuffix; }

std::string FreePartName(const std::string& target) {
    std::error_code error;
    for (int i = 0; i < kPartNames; ++i) {
        const std::string name = NumberedPartName(target, i);
        if (!fs::exists(fs::symlink_status(name, error))) return name;
    }
    return "";
}

std::string LastPartName(const std::string& target) { return NumberedPartName(target, kPartNames - 1); }

std::string CopyToNewFile(const std::string& from, const std::string& to) {
    std::error_code error;
    if (fs::copy_file(from, to, fs::copy_options::none, error)) return "";
    std::error_code ignored;
    if (error != std::errc::file_exists) fs::remove(to, ignored);
    return error.message();
}

std::string PutInPlace(const std::string& part, const std::string& target, bool replace) {
    std::error_code error;
    fs::rename(part, target, error);
    // Where renaming does not replace a file, the old one goes first.
    if (error && replace && fs::is_regular_file(target)) {
        std::error_code removed;
        if (fs::remove(target, removed)) fs::rename(part, target, error);
    }
    return error ? error.message() : "";
}

}  // namespace quor::tool
