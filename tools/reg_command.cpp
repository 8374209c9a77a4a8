// SPDX-License-Identifier: MIT
// quor reg: reads, writes, lists and deletes registry keys and values with
// keys written as ROOT\path\to\key (HKCU, HKLM, HKCR, HKU, HKCC or the
// roots' full names). On POSIX the registry is the library's database file; on
// Windows it is the system's. Every failure names the key and the reason, and
// the file where the registry lives when the fault is the file's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/console.h"
#include "tools/tool_io.h"

namespace quor::tool {
namespace {

// A command line that names no key or value the command can act on: exit 2.
int RefuseUsage(const std::string& why) { return Refuse("reg", why, 2); }

// The registry's status codes that the messages tell apart (Windows' own).
constexpr LONG kNotFound = 2;
constexpr LONG kPathNotFound = 3;
constexpr LONG kAccessDenied = 5;
constexpr LONG kNoMemory = 8;
constexpr LONG kSharingViolation = 32;
constexpr LONG kInvalidParameter = 87;
constexpr LONG kDiskFull = 112;
constexpr LONG kBadPathname = 161;
constexpr LONG kMoreData = 234;
constexpr LONG kNoMoreItems = 259;
constexpr LONG kBadDatabase = 1009;
constexpr LONG kCorrupt = 1015;
constexpr LONG kIoFailed = 1016;
constexpr LONG kKeyDeleted = 1018;

// One of these is filled per subcommand by CLI11 from its own options. `name` stays empty only for
// delete without NAME, which then deletes the whole key; for set, exactly one of `text`, `dword`
// and `binary` must be given, and RunSet checks that.
struct RegOptions {
    std::string key;
    std::optional<std::string> name;
    std::optional<std::string> text;
    std::optional<std::string> dword;
    std::optional<std::string> binary;
    bool json = false;
};

// Compares `a` case-insensitively against `b`, which must already be uppercase because only `a`'s
// ASCII lowercase letters are folded. Both strings must also end together: "hkcu" matches "HKCU",
// while "HKC" does not, since the loop stops at i 3, where b[3] is 'U' and not the terminator.
bool SameLetters(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const char x = (a[i] >= 'a' && a[i] <= 'z') ? char(a[i] - 'a' + 'A') : a[i];
        if (x != b[i]) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A key as the command line names it: its root and the path below.
struct KeyName {
    // ParseKey takes a null root to mean that the text named no known root.
    HKEY root = nullptr;
    std::string path;  // without leading or trailing backslashes; empty for the root itself
};

// Splits the text at its first backslash, matches the part before it against each root's short or
// long name, and keeps the rest as the path with trailing backslashes removed.
// "hkcu\Software\Example\" gives HKEY_CURRENT_USER with "Software\Example", and a bare "HKLM"
// gives the root with an empty path.
std::optional<KeyName> ParseKey(const std::string& text) {
    struct Root {
        const char* shortName;
        const char* longName;
        HKEY handle;
    };
    const Root roots[] = {
        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},     {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKU", "HKEY_USERS", HKEY_USERS},
        {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    // With no backslash, find gives npos and substr takes the whole text as the root.
    const size_t slash = text.find('\\');
    const std::string root = text.substr(0, slash);
    KeyName name;
    for (const Root& r : roots) {
        if (SameLetters(root, r.shortName) || SameLetters(root, r.longName)) name.root = r.handle;
    }
    if (name.root == nullptr) return std::nullopt;
    if (slash != std::string::npos) name.path = text.substr(slash + 1);
    while (!name.path.empty() && name.path.back() == '\\') name.path.pop_back();
    return name;
}

// Two lowercase hex digits per byte, high nibble first: bytes 0x0A and 0xFF give "0aff". No bytes
// give an empty string.
std::string Hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A string value's text: its bytes up to the first zero, which ends it.
std::string UpToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The strings of a REG_MULTI_SZ, up to the empty one that ends them.
std::vector<std::string> Strings(const std::string& bytes) {
    // Each item ends at its zero, and `at` steps past that zero, so "ab\0c\0\0" yields "ab" then
    // "c" and stops at offset 5. Data without a final zero still ends, because `at` passes the
    // size.
    std::vector<std::string> items;
    for (size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
        items.push_back(UpToZero(bytes.substr(at)));
        at += items.back().size() + 1;
    }
    return items;
}

// A value's data as text: a string as it is (to its first zero), a number in
// decimal, anything else as hex. The strings of a REG_MULTI_SZ are joined
// with `separator`.
std::string Render(DWORD type, const char* data, size_t size, const char* separator) {
    // Unsigned bytes keep the shifts below from sign-extending bytes of 0x80 and above.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return UpToZero(std::string(data, size));
        case REG_MULTI_SZ: {
            std::string text;
            for (const std::string& item : Strings(std::string(data, size))) {
                if (!text.empty()) text += separator;
                text += item;
            }
            return text;
        }
        case REG_DWORD:
            // Little-endian: bytes 07 00 00 00 give 7. The top byte is widened to uint32_t before
            // its shift by 24, so a byte of 0x80 or more does not overflow int. Data of any other
            // size falls through to hex.
            if (size == 4) return std::to_string(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
            break;
        case REG_DWORD_BIG_ENDIAN:
            // Big-endian: bytes 00 00 00 07 give 7.
            if (size == 4) return std::to_string(bytes[3] | bytes[2] << 8 | bytes[1] << 16 | uint32_t(bytes[0]) << 24);
            break;
        case REG_QWORD:
            if (size == 8) {
                uint64_t number = 0;
                // Reading from byte 7 down to byte 0 leaves byte 0 lowest, the same little-endian
                // order as REG_DWORD.
                for (int i = 7; i >= 0; --i) number = number << 8 | bytes[i];
                return std::to_string(number);
            }
            break;
        default:
            break;
    }
    // Reached by REG_BINARY, REG_NONE, REG_LINK, unknown types, and numbers whose size is wrong
    // for their type.
    return Hex(bytes, size);
}

// Used both for the tab-separated listing and for the JSON "type" field; a type without a name
// shows as "type N".
std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "type " + std::to_string(type);
    }
}

// Where the registry lives, for messages: its file, or the system's registry.
std::string StoreName() { return RegistryFile().value_or("the registry"); }

// Why the folder of `file` cannot be had: the first folder on its way that is
// missing, or a file where a folder should be.
std::string FolderProblem(const std::string& file) {
    namespace fs = std::filesystem;
    // The walk goes up from the file's folder until some folder exists, and `missing` trails one
    // step behind. For /a/b/c/reg.db, where only /a exists, the result is "/a/b does not exist";
    // if /a is a file, it is "/a is not a folder". An error from exists counts as missing.
    std::error_code error;
    fs::path missing = fs::path(file).parent_path();
    for (fs::path at = missing; !at.empty(); missing = at, at = at.parent_path()) {
        if (fs::exists(at, error)) {
            if (!fs::is_directory(at, error)) return at.string() + " is not a folder";
            break;
        }
        // The filesystem root is its own parent, so the walk stops there.
        if (at == at.parent_path()) break;
    }
    return missing.string() + " does not exist";
}

// The reason for a status that is not about one key or value; the store's
// faults name its file.
std::string Reason(LONG status) {
    // On Windows, RegistryFile has no value, so `store` reads "the registry" and the file-specific
    // wordings below are not used.
    const std::string store = StoreName();
    const bool file = RegistryFile().has_value();
    switch (status) {
        case kPathNotFound:
            return file ? store + ": its folder cannot be made (" + FolderProblem(store) + ")"
                        : "the path was not found";
        case kAccessDenied:
            return file ? store + ": permission denied" : "access denied";
        case kNoMemory:
            return "out of memory";
        case kSharingViolation:
            return store + " was kept locked by another process for more than 10 s";
        case kInvalidParameter:
        case kMoreData:  // the system's answer to a key name far too long
            return "a name is too long (a key name holds at most 255 characters, a value name 16383) or the key "
                   "lies more than 512 levels deep";
        case kDiskFull:
            return store + ": the disk is full";
        case kBadPathname:
            return "a key path does not start with a backslash";
        case kBadDatabase:
        case kCorrupt:
            return store + " is not a registry store (damaged or another kind of file)";
        case kIoFailed:
            return store + ": input/output error";
        case kKeyDeleted:
            return "the key was deleted meanwhile";
        default:
            return store + ": error " + std::to_string(status);
    }
}

// What a missing key is: on POSIX a registry whose file does not exist yet
// holds no key at all, and the message says so.
std::string NoSuchKey() {
    // A missing file on POSIX means nothing has been written yet, which is worth telling apart
    // from a key that is absent from an existing store.
    const std::optional<std::string> file = RegistryFile();
    std::error_code error;
    if (file && !std::filesystem::exists(*file, error)) {
        return "no such key (nothing is stored yet: " + *file + " does not exist)";
    }
    return "no such key";
}

// An empty name is the key's unnamed default value.
std::string Quoted(const std::string& name) { return name.empty() ? "the default value" : "value '" + name + "'"; }

// An open key, closed when the object goes.
using Key = std::unique_ptr<CRegKey>;

// Opens (with `create`, creates) the key; null after saying why.
Key OpenKey(const KeyName& name, const std::string& shown, bool create, int& failed) {
    // The exit status from Refuse goes into `failed`, so a caller that gets null returns it as it
    // is. Not-found gets the wording about missing keys; every other status goes through Reason.
    HKEY handle = nullptr;
    const LONG status = create ? RegCreateKeyA(name.root, name.path.c_str(), &handle)
                               : RegOpenKeyA(name.root, name.path.c_str(), &handle);
    if (status != ERROR_SUCCESS) {
        failed = Refuse("reg", shown + ": " + (status == kNotFound ? NoSuchKey() : Reason(status)));
        return nullptr;
    }
    return std::make_unique<CRegKey>(handle);
}

// The value's type and bytes, or the status of the read.
struct Value {
    DWORD type = 0;
    std::string bytes;
};

// The first query passes no buffer and only learns the type and size. The second reads into a
// buffer of that size. If the value grew in between, the status is kMoreData and the loop starts
// over with the new size; any other status, success included, is returned.
LONG ReadValue(HKEY key, const std::string& name, Value& value) {
    for (;;) {
        DWORD size = 0;
        LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status != ERROR_SUCCESS) return status;
        value.bytes.assign(size, '\0');
        status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()),
                                  &size);
        // The second read can report fewer bytes than the first if the value shrank, so the string
        // is trimmed to what was actually written.
        if (status == ERROR_SUCCESS) value.bytes.resize(size);
        if (status != 234) return status;  // grew meanwhile: read again
    }
}

// NAME is required by the parser, so `options.name` always holds a value here, perhaps an empty
// one for the default value.
int RunGet(const RegOptions& options, const KeyName& name) {
    int failed = 0;
    const Key key = OpenKey(name, options.key, false, failed);
    if (!key) return failed;
    Value value;
    // ERROR_SUCCESS is zero, so any nonzero status counts as a failure. Not-found here concerns
    // the value, because the key itself was already opened.
    if (const LONG status = ReadValue(key->Key(), *options.name, value)) {
        return Refuse("reg",
                      options.key + ": " + (status == kNotFound ? "no " + Quoted(*options.name) : Reason(status)));
    }
    // The strings of a REG_MULTI_SZ print one per line, and the final "\n" ends the last of them.
    const char* separator = value.type == REG_MULTI_SZ ? "\n" : "";
    Output out("reg");
    out.Print(Render(value.type, value.bytes.data(), value.bytes.size(), separator) + "\n");
    return out.Finish();
}

// Accepts decimal or 0x-prefixed hex of at most 12 characters, with no sign. Each digit is checked
// against the 32-bit limit as it accumulates, so the uint64_t never overflows: "0x1F" gives 31,
// and "4294967296" is refused. A bare "0x" is refused, because hex needs more than two characters
// and 'x' is then no decimal digit.
std::optional<ULONG> ParseNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 + 2) return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    uint64_t number = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        number = number * (hex ? 16 : 10) + uint64_t(digit);
        if (number > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<ULONG>(number);
}

// Reads pairs of digits, high first, in either case: "0aFF" gives the bytes 0x0A and 0xFF. It
// takes no 0x prefix, since 'x' is no digit. Empty text gives zero bytes.
std::optional<std::string> ParseHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int byte = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return std::nullopt;
            byte = byte * 16 + digit;
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The value is parsed before the key is opened. Opening here creates the key path, so a bad
// --dword or --binary never leaves a new empty key behind.
int RunSet(const RegOptions& options, const KeyName& name) {
    const int given = int(options.text.has_value()) + int(options.dword.has_value()) + int(options.binary.has_value());
    if (given != 1) return RefuseUsage("set takes one value: text, --dword N or --binary HEX");
    std::optional<ULONG> number;
    std::optional<std::string> bytes;
    // The assignment inside the condition stores the parsed number and tests it in the same step.
    if (options.dword && !(number = ParseNumber(*options.dword))) {
        return RefuseUsage("--dword " + *options.dword + ": not a number from 0 to 4294967295 (or 0x0 to 0xffffffff)");
    }
    if (options.binary && !(bytes = ParseHex(*options.binary))) {
        return RefuseUsage("--binary " + *options.binary + ": not an even number of hex digits");
    }
    int failed = 0;
    const Key key = OpenKey(name, options.key, true, failed);
    if (!key) return failed;
    DWORD type = REG_SZ;
    std::string data;
    if (number) {
        type = REG_DWORD;
        // Stores the number in little-endian order, the order Render reads: 7 becomes 07 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((*number >> shift) & 0xFF);
    } else if (bytes) {
        type = REG_BINARY;
        data = *bytes;
    } else {
        // The terminator from c_str is included in the data, so the value reads back as a complete
        // string: "hi" is written as 3 bytes.
        data.assign(options.text->c_str(), options.text->size() + 1);  // with its terminator
    }
    const LONG status = RegSetValueExA(key->Key(), options.name->c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    if (status != ERROR_SUCCESS) {
        return Refuse("reg", options.key + ": cannot write " + Quoted(*options.name) + ": " + Reason(status));
    }
    return 0;
}

// A name or a text with everything that could be taken for the listing's
// structure escaped: "\\" for a backslash, \n, \r and \t, and \xHH for the
// other control characters.
std::string Escaped(const std::string& text) {
    // The text listing uses tabs and line breaks as separators, so those must never appear raw.
    // Doubling the backslash keeps a sub-key's trailing "\" and the "\0" between REG_MULTI_SZ
    // strings unambiguous: a name "a\tb" with a real tab prints as a\tb, and a real backslash
    // prints as \\. Bytes of 0x80 and above pass unchanged.
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    static const char digits[] = "0123456789abcdef";
                    out += "\\x";
                    out += digits[byte >> 4];
                    out += digits[byte & 15];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
size_t Utf8Length(const std::string& text, size_t at) {
    // A lead byte from 0xC2 to 0xDF starts 2 bytes, from 0xE0 to 0xEF 3 bytes, and from 0xF0 to
    // 0xF4 4 bytes. Continuation bytes, 0xC0, 0xC1 and 0xF5 and above start nothing. Every
    // following byte must have the form 10xxxxxx, and the sequence must fit in the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// A JSON string: UTF-8 passes as it is; control characters and bytes that are
// no UTF-8 are escaped (the latter as the character of that code, \u0080 to
// \u00ff).
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += text[i];
        } else if (byte >= 0x80) {
            if (const size_t length = Utf8Length(text, i)) {
                out.append(text, i, length);
                // The loop's own ++i adds the last step, so i lands on the byte after the
                // sequence.
                i += length - 1;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += text[i];
        }
    }
    return out + "\"";
}

// A value's data as JSON: a string, a number, an array of strings, or hex.
std::string JsonData(const Value& value) {
    // Numbers are written bare only when their data has the right size for the type. Otherwise the
    // data goes out as a JSON string of hex, as the other types do.
    const std::string& bytes = value.bytes;
    switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return JsonString(UpToZero(bytes));
        case REG_MULTI_SZ: {
            std::string out = "[";
            // Once out holds more than "[", an item is already there and needs a comma before the
            // next.
            for (const std::string& item : Strings(bytes)) out += (out.size() > 1 ? "," : "") + JsonString(item);
            return out + "]";
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
        case REG_QWORD: {
            std::string number = Render(value.type, bytes.data(), bytes.size(), "");
            if (bytes.size() == (value.type == REG_QWORD ? 8u : 4u)) return number;
            break;
        }
        default:
            break;
    }
    return JsonString(Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// Held in full before anything is printed, so a failure midway prints only the reason, as
// ReadListing's comment says.
struct Listing {
    std::vector<std::string> subKeys;
    std::vector<std::pair<std::string, Value>> values;
};

// Reads the whole listing first, so that a store that fails midway prints
// nothing but the reason.
LONG ReadListing(HKEY key, Listing& listing) {
    // One buffer serves both loops; key names, which are far shorter, fit as well.
    std::vector<char> buffer(16384);  // the longest value name and its terminator
    for (DWORD i = 0;; ++i) {
        // Indexes run from 0 until the store answers kNoMoreItems; any other failure aborts the
        // whole listing.
        const LONG status = RegEnumKeyA(key, i, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (status == kNoMoreItems) break;
        if (status != ERROR_SUCCESS) return status;
        listing.subKeys.emplace_back(buffer.data());
    }
    for (DWORD i = 0;; ++i) {
        // `length` is an in/out count, so it is reset to the buffer size on each pass. After the
        // call it holds the name's length without the terminator.
        DWORD length = static_cast<DWORD>(buffer.size());
        const LONG status = RegEnumValueA(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == kNoMoreItems) break;
        if (status != ERROR_SUCCESS) return status;
        const std::string valueName(buffer.data(), length);
        Value value;
        // Enumeration gives only the name; each value's type and data come from a separate read.
        const LONG read = ReadValue(key, valueName, value);
        if (read == kNotFound) continue;  // deleted meanwhile
        if (read != ERROR_SUCCESS) return read;
        listing.values.emplace_back(valueName, std::move(value));
    }
    return ERROR_SUCCESS;
}

// Sub-keys come first, each ending in a backslash. Each value then gives name, type and data,
// separated by tabs. A REG_MULTI_SZ's strings are joined by the two characters \0, which cannot be
// mistaken for escaped text, because Escaped always doubles real backslashes.
std::string ListingText(const Listing& listing) {
    std::string out;
    for (const std::string& sub : listing.subKeys) out += Escaped(sub) + "\\\n";
    for (const auto& [valueName, value] : listing.values) {
        std::string shown;
        if (value.type == REG_MULTI_SZ) {
            for (const std::string& part : Strings(value.bytes)) shown += (shown.empty() ? "" : "\\0") + Escaped(part);
        } else {
            shown = Escaped(Render(value.type, value.bytes.data(), value.bytes.size(), ""));
        }
        out +=
            (valueName.empty() ? "(default)" : Escaped(valueName)) + "\t" + TypeName(value.type) + "\t" + shown + "\n";
    }
    return out;
}

// The whole listing is one line holding one JSON object. "key" repeats the key as it was typed on
// the command line.
std::string ListingJson(const std::string& key, const Listing& listing) {
    std::string out = "{\"key\":" + JsonString(key) + ",\"subkeys\":[";
    for (size_t i = 0; i < listing.subKeys.size(); ++i) out += (i ? "," : "") + JsonString(listing.subKeys[i]);
    out += "],\"values\":[";
    for (size_t i = 0; i < listing.values.size(); ++i) {
        const auto& [valueName, value] = listing.values[i];
        out += std::string(i ? "," : "") + "{\"name\":" + JsonString(valueName) +
               ",\"type\":" + JsonString(TypeName(value.type)) + ",\"data\":" + JsonData(value) + "}";
    }
    return out + "]}\n";
}

// The listing is printed in full before the empty-store note. That note appears only at a root key
// with nothing in it, and only when the store's file does not exist yet.
int RunList(const RegOptions& options, const KeyName& name) {
    int failed = 0;
    const Key key = OpenKey(name, options.key, false, failed);
    if (!key) return failed;
    Listing listing;
    // Not-found during enumeration means the key vanished after it was opened, which is reported
    // as a missing key.
    if (const LONG status = ReadListing(key->Key(), listing)) {
        return Refuse("reg", options.key + ": " + (status == kNotFound ? NoSuchKey() : Reason(status)));
    }
    const std::string text = options.json ? ListingJson(options.key, listing) : ListingText(listing);
    Output out("reg");
    out.Print(text);
    // Whatever status Finish reports, failure here is 1 and the note is skipped.
    if (out.Finish() != 0) return 1;
    if (listing.subKeys.empty() && listing.values.empty() && name.path.empty()) {
        const std::optional<std::string> file = RegistryFile();
        std::error_code error;
        if (file && !std::filesystem::exists(*file, error)) {
            Tell("reg", options.key + ": empty (nothing is stored yet: " + *file + " does not exist)");
        }
    }
    return 0;
}

// With NAME, only that value is deleted, even at a root key. Without NAME, the key and everything
// below it go, and a root key is refused with exit 2.
int RunDelete(const RegOptions& options, const KeyName& name) {
    if (!options.name && name.path.empty()) return RefuseUsage(options.key + ": a root key is never deleted");
    int failed = 0;
    const Key key = OpenKey(name, options.key, false, failed);
    if (!key) return failed;
    if (options.name) {
        const LONG status = RegDeleteValueA(key->Key(), options.name->c_str());
        if (status == kNotFound) return Refuse("reg", options.key + ": no " + Quoted(*options.name));
        if (status != ERROR_SUCCESS) {
            return Refuse("reg", options.key + ": cannot delete " + Quoted(*options.name) + ": " + Reason(status));
        }
        return 0;
    }
    // Everything below the key is removed first through the open handle. The key itself is then
    // deleted by root and path, and a failure in either step stops with its own message.
    if (const LONG status = key->DeleteTree()) {
        return Refuse("reg", options.key + ": cannot delete the keys below it: " + Reason(status));
    }
    if (const LONG status = RegDeleteKeyA(name.root, name.path.c_str())) {
        return Refuse("reg", options.key + ": cannot delete the key: " + Reason(status));
    }
    return 0;
}

using Runner = int (*)(const RegOptions&, const KeyName&);

// Every subcommand parses its key here first. An unknown root is a command-line error with exit 2,
// and it is reported before any registry access.
int Run(const RegOptions& options, Runner runner) {
    const std::optional<KeyName> name = ParseKey(options.key);
    if (!name) {
        return RefuseUsage(options.key + ": unknown root (use HKCU, HKLM, HKCR, HKU, HKCC or their HKEY_ names)");
    }
    return runner(options, *name);
}

}  // namespace

// Each subcommand gets its own RegOptions. The callback holds it by a shared pointer, so the
// option bindings stay valid for as long as CLI11 keeps that callback. `status` is captured by
// reference and must outlive the parse. require_subcommand(1) makes "quor reg" alone an error.
void AddRegCommand(CLI::App& app, int& status) {
    CLI::App* reg = app.add_subcommand("reg", "Read, write, list and delete registry keys and values");
    reg->require_subcommand(1);
    reg->footer([] {
        return "On POSIX the registry is a database file: $QUOR_REGISTRY_FILE when set, else under\n"
               "$XDG_DATA_HOME or $HOME; only a write makes it. Every failure names the key and why\n"
               "(the file, when it is the file's fault). Exit status: 0 on success, 1 when the key\n"
               "or value is not there or the registry fails, 2 when the command line is wrong.\n"
               "Examples:\n"
               "  quor reg set 'HKCU\\Software\\Example' greeting hello\n"
               "  quor reg set 'HKCU\\Software\\Example' count --dword 7\n"
               "  quor reg list 'HKCU\\Software\\Example'\n"
               "  quor reg delete 'HKCU\\Software\\Example'\n";
    });
    const char* keyHelp = "Key, as ROOT\\path (roots: HKCU, HKLM, HKCR, HKU, HKCC)";
    const char* nameHelp = "Value name (\"\" for the key's default value)";

    auto get = std::make_shared<RegOptions>();
    CLI::App* getCommand =
        reg->add_subcommand("get", "Print a value: a string as it is, a number in decimal, bytes in hex");
    getCommand->add_option("KEY", get->key, keyHelp)->required();
    // Required, but it can be given as "" to name the default value.
    getCommand->add_option("NAME", get->name, nameHelp)->required();
    getCommand->callback([get, &status] { status = Run(*get, RunGet); });

    auto set = std::make_shared<RegOptions>();
    CLI::App* setCommand = reg->add_subcommand("set", "Write a value, creating the key path as needed");
    setCommand->add_option("KEY", set->key, keyHelp)->required();
    setCommand->add_option("NAME", set->name, nameHelp)->required();
    // Optional here, as are --dword and --binary; RunSet refuses anything but exactly one of the
    // three.
    setCommand->add_option("VALUE", set->text, "Text, written as REG_SZ (give VALUE, --dword or --binary)");
    setCommand->add_option("--dword", set->dword, "A number, written as REG_DWORD (decimal or 0x hex)");
    setCommand->add_option("--binary", set->binary, "Bytes as hex digits, written as REG_BINARY");
    setCommand->callback([set, &status] { status = Run(*set, RunSet); });

    auto list = std::make_shared<RegOptions>();
    CLI::App* listCommand =
        reg->add_subcommand("list", "Print the sub-keys (ending in \\), then each value: name, type and data");
    listCommand->add_option("KEY", list->key, keyHelp)->required();
    // "off" is only the default the help text shows for the flag.
    listCommand->add_flag("--json", list->json, "Print one JSON object: key, subkeys, values (name, type, data)")
        ->default_str("off");
    listCommand->footer(
        "One line a sub-key (its name and \\), then one a value: name, type and data, separated\n"
        "by tabs; (default) names the key's default value. In names and data a backslash\n"
        "is written \\\\, a line break \\n, a carriage return \\r, a tab \\t, another control\n"
        "character \\xHH and the break between the strings of a REG_MULTI_SZ \\0; numbers\n"
        "are decimal and other data hex. --json gives strings as they are (bytes that are\n"
        "no UTF-8 as \\u0080-\\u00ff), numbers as numbers and a REG_MULTI_SZ as a list.");
    listCommand->callback([list, &status] { status = Run(*list, RunList); });

    auto remove = std::make_shared<RegOptions>();
    CLI::App* deleteCommand =
        reg->add_subcommand("delete", "Delete a value, or without NAME the key with its whole tree");
    deleteCommand->add_option("KEY", remove->key, keyHelp)->required();
    // Not required: leaving it out makes delete remove the whole key.
    deleteCommand->add_option("NAME", remove->name, nameHelp);
    deleteCommand->callback([remove, &status] { status = Run(*remove, RunDelete); });
}

}  // namespace quor::tool
