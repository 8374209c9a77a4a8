// SPDX-License-Identifier: MIT
#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quor::test {

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Byte 0 is 3 and byte 1 is 10, and values repeat every 251 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // trunc replaces any existing file. A failed open or write leaves the stream failed, which
    // throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads every byte of the file, with no newline translation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quor::test
