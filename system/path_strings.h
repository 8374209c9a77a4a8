// SPDX-License-Identifier: MIT
// Path strings: tests, parts and conversions of Windows file paths held as
// 8-bit, zero-terminated strings. The separator is the backslash alone (a
// forward slash is an ordinary character), a path's drive part is everything
// before its first backslash, and comparisons are byte by byte and
// case-sensitive, except the extension test. Every function but
// DoesFileExist works on the text alone, on every platform; none keeps state
// or sets a last-error value, so any thread may call them on buffers it owns.
//
// Output buffers belong to the caller and must hold the result with its
// terminator; no function writes a byte past that terminator. A null argument
// is refused with 0 (an output that the failure empties is emptied when it is
// not null itself).
//
// The directory part of a path is its text up to and including its last
// backslash, a backslash in the first character alone not counting; it always
// ends with a backslash.
//
// The relative form, which AbsoluteToRelative writes and RelativeToAbsolute
// reads, is relative to the directory part of a base file: one "\.." for each
// directory level climbed from the base directory, then the rest of the path
// from the backslash that ends the directories the two share. For the base
// file C:\a\b\f.txt, C:\a\b\g.txt is \g.txt, C:\a\c\g.txt is \..\c\g.txt and
// C:\g.txt is \..\..\g.txt.
#pragma once

#include "platform/export.h"

// 1 if the path names an existing file or directory (of any size), else 0:
// also for a name that ends with a backslash (a drive's root aside), which the
// runtime's status query refuses. The one function that asks the file system.
QUOR_API int DoesFileExist(const char* path);

// 1 if the path holds no colon, else 0: \x, \\server\x, the relative form and
// the empty string are relative; C:\x is not.
QUOR_API int IsRelativePath(char* path);

// 1 if `first` is not empty and both strings begin with the same character,
// else 0 (C:\x and c:\y differ).
QUOR_API int HasSameDrive(char* first, char* second);

// `out` = the drive part of `drivePath` followed by `pathWithoutDrive`, with no
// separator added (C:\a\f.txt and \x\y.txt give C:\x\y.txt); 1. 0 with `out`
// empty when `drivePath` holds no backslash.
QUOR_API int AddDriveLetter(char* drivePath, char* pathWithoutDrive, char* out);

// `out` = `path` from its first backslash on (C:\a\f.txt gives \a\f.txt); 1.
// 0 with `out` untouched when `path` holds no backslash.
QUOR_API int StripDriveLetter(char* path, char* out);

// `out` = the text after the last backslash (empty when the path ends with
// one); 1. 0 with `out` untouched when no backslash follows the first
// character (f.txt, \f.txt); the empty path gives the empty name and 1.
QUOR_API int ExtractFileName(const char* path, char* out);

// `out` = the directory part (C:\a\f.txt gives C:\a\); 1. 0 with `out`
// untouched when the path has none (f.txt, \f.txt, C:); the empty path gives
// the empty string and 1.
QUOR_API int ExtractDirectory(char* path, char* out);

// Ends `path` right after its last dot, wherever that dot lies (name.txt
// becomes name., C:\dir.d\file becomes C:\dir.); 1. 0 with `path` unchanged
// when it holds no dot or its only one is the first character.
QUOR_API int RemoveExtensionFromFile(char* path);

// 1 if the text after the last dot of `path` equals `extension`, given without
// its dot, case ignored (a.TXT matches txt); else 0, also without a dot.
QUOR_API int HasFileExtension(const char* path, const char* extension);

// `out` = `path` in the relative form against the directory part of
// `basePath`; 1. 0 with `out` empty when the two begin with different
// characters (another drive, or the same drive in the other case), or when
// the base has no directory part or one longer than 259 characters. `out`
// needs 3 bytes per level climbed plus `path` and its terminator:
// strlen(path) + 775 bytes always suffice.
QUOR_API int AbsoluteToRelative(char* basePath, char* path, char* out);

// `out` = the absolute path that `relativePath` names against the directory
// part of `basePath`; 1. The first character of `relativePath` is skipped,
// whatever it is; the run of dots and backslashes after it climbs one
// directory per backslash, never above the root of the base's drive. 0 with
// `out` untouched when `relativePath` has fewer than two characters or names
// nothing after that run, or when the base has no directory part or one
// longer than 259 characters. `out` needs at most 259 bytes plus
// `relativePath` with its terminator.
QUOR_API int RelativeToAbsolute(char* basePath, char* relativePath, char* out);
