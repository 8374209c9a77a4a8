// SPDX-License-Identifier: MIT
// The C tests' fixtures, from the C++ test support: the loopback web server
// and the PE writer.
#include "tests/c_interface/fixtures.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tests/support/http_server.h"
#include "tests/support/pe_writer.h"

namespace {
// Holds one server at a time. fixture_serve replaces the old one and fixture_stop_serving drops
// it.
std::unique_ptr<quor::test::HttpServer> g_server;
}

extern "C" {

int fixture_serve(const char* path, const void* body, size_t length, char* url, size_t url_size) {
    try {
        // Assigning a new server destroys any earlier one.
        g_server = std::make_unique<quor::test::HttpServer>();
        g_server->ServeFile(path, std::string(static_cast<const char*>(body), length), "audio/wav");
        const std::string address = g_server->Url(path);
        // One byte is kept for the terminator, so a URL of exactly url_size characters is refused.
        if (address.size() >= url_size) return 0;
        // std::string::copy writes no terminator, which is why the next line adds one.
        address.copy(url, address.size());
        url[address.size()] = '\0';
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the test server cannot start: %s\n", e.what());
        return 0;
    }
}

void fixture_stop_serving(void) { g_server.reset(); }

int fixture_write_wave_module(const char* path, const char* name, unsigned id, const void* bytes, size_t length) {
    try {
        const std::string data(static_cast<const char*>(bytes), length);
        quor::test::PeContents contents;
        // The same bytes are stored twice, once under the name and once under the number, so a
        // test can look the resource up either way.
        contents.resources.push_back({std::string("WAVE"), std::string(name), data});
        contents.resources.push_back({std::string("WAVE"), static_cast<uint16_t>(id), data});
        // Writes PE32+ for a 64-bit build and PE32 otherwise, to match the bitness of this
        // process.
        contents.pe32Plus = sizeof(void*) == 8;
        quor::test::WritePe(path, contents);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, e.what());
        return 0;
    }
}

int fixture_write_versioned_module(const char* path, unsigned a, unsigned b, unsigned c, unsigned d) {
    try {
        quor::test::PeContents contents;
        // Each part is cut to 16 bits, so 65536 becomes 0.
        contents.fileVersion = quor::test::PeVersion{static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                                     static_cast<uint16_t>(c), static_cast<uint16_t>(d)};
        quor::test::WritePe(path, contents);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, e.what());
        return 0;
    }
}

int fixture_file_is_open(const char* path) {
#if defined(_WIN32)
    // Opening with a share mode of 0 fails with a sharing violation while any handle to the file
    // is open. Any other failure, such as a missing file, gives 0.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
#else
    std::error_code error;
    // The canonical form lets the path match the fd links' targets, which are absolute. A missing
    // file fails here and gives 0.
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    if (error) return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        // A link that cannot be read yields an empty path, which never matches.
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted) return 1;
    }
    return 0;
#endif
}

int fixture_make_directory(const char* path) {
    std::error_code error;
    // The create's own result is ignored, so an existing directory also counts as success.
    std::filesystem::create_directory(path, error);
    return std::filesystem::is_directory(path, error) ? 1 : 0;
}

}  // extern "C"
