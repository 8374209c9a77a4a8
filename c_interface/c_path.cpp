// SPDX-License-Identifier: MIT
// quor_path_: the path string functions, with the size of every output
// buffer given, so that no answer is written past it.
#include <cstring>
#include <memory>

#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "platform/alloc.h"
#include "system/path_strings.h"

using quor::c_interface::Guarded;
using quor::c_interface::Refuse;

namespace {

// The path functions only read their inputs, which some take as char*.
char* Text(const char* text) noexcept { return const_cast<char*>(text); }

// Runs `compute` into a buffer of `bound` bytes, which holds any answer it
// can give, then hands the answer to `out` if it fits `size` bytes. `out`
// holds "" after every failure.
template <class Compute>
int Answer(char* out, size_t size, size_t bound, Compute compute) noexcept {
    if (out == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    if (size > 0) out[0] = '\0';
    return Guarded(0, [&] {
        std::unique_ptr<char[]> answer(quor::NewArray<char>(bound));
        if (answer == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, 0);
        answer[0] = '\0';
        if (compute(answer.get()) == 0) return 0;
        const size_t length = std::strlen(answer.get());
        if (length >= size) return Refuse(QUOR_ERROR_INSUFFICIENT_BUFFER, 0);
        std::memcpy(out, answer.get(), length + 1);
        return 1;
    });
}

// A missing input: `out` emptied as after every failure.
int RefuseArguments(char* out, size_t size) noexcept {
    if (out != nullptr && size > 0) out[0] = '\0';
    return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
}

bool Missing(const char* a, const char* b = "") noexcept { return a == nullptr || b == nullptr; }

}  // namespace

extern "C" {

int quor_path_exists(const char* path) {
    if (path == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return Guarded(0, [&] { return DoesFileExist(path); });
}

int quor_path_is_relative(const char* path) {
    if (path == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return IsRelativePath(Text(path));
}

int quor_path_same_drive(const char* first, const char* second) {
    if (Missing(first, second)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return HasSameDrive(Text(first), Text(second));
}

int quor_path_add_drive(const char* drive_path, const char* path, char* out, size_t size) {
    if (Missing(drive_path, path)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(drive_path) + std::strlen(path) + 1,
                  [&](char* answer) { return AddDriveLetter(Text(drive_path), Text(path), answer); });
}

int quor_path_strip_drive(const char* path, char* out, size_t size) {
    if (Missing(path)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(path) + 1, [&](char* answer) { return StripDriveLetter(Text(path), answer); });
}

int quor_path_file_name(const char* path, char* out, size_t size) {
    if (Missing(path)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(path) + 1, [&](char* answer) { return ExtractFileName(path, answer); });
}

int quor_path_directory(const char* path, char* out, size_t size) {
    if (Missing(path)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(path) + 1, [&](char* answer) { return ExtractDirectory(Text(path), answer); });
}

int quor_path_remove_extension(char* path) {
    if (path == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return RemoveExtensionFromFile(path);
}

int quor_path_has_extension(const char* path, const char* extension) {
    if (Missing(path, extension)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return HasFileExtension(path, extension);
}

// The relative form climbs with 3 bytes per level of the base's directory,
// which holds at most 259 characters: the path and 775 bytes always suffice.
int quor_path_to_relative(const char* base, const char* path, char* out, size_t size) {
    if (Missing(base, path)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(path) + 775,
                  [&](char* answer) { return AbsoluteToRelative(Text(base), Text(path), answer); });
}

// An absolute answer is at most the base's directory (259 characters) and the
// relative path's rest.
int quor_path_to_absolute(const char* base, const char* relative, char* out, size_t size) {
    if (Missing(base, relative)) return RefuseArguments(out, size);
    return Answer(out, size, std::strlen(relative) + 260,
                  [&](char* answer) { return RelativeToAbsolute(Text(base), Text(relative), answer); });
}

}  // extern "C"
