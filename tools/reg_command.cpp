// quor reg: reads, writes, lists and deletes registry keys and values through
// CRegKey, with keys written as ROOT\path\to\key (HKCU, HKLM, HKCR, HKU, HKCC
// or the roots' full names). On POSIX the registry is the library's database
// file; on Windows it is the system's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"

namespace quor::tool {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Releases a heap key of CRegKey's making.
struct KeyRelease {
    void operator()(CRegKey* key) const { DeleteRegKey(&key); }
};
using KeyPointer = std::unique_ptr<CRegKey, KeyRelease>;

struct RegOptions {
    std::string key;
    std::optional<std::string> name;
    std::optional<std::string> text;
    std::optional<std::string> dword;
    std::optional<std::string> binary;
};

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "quor reg: %s\n", message.c_str());
    return status;
}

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
    HKEY root = nullptr;
    std::string path;  // without leading or trailing backslashes; empty for the root itself
};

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

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A value's data as text: a string as it is (to its first zero), a number in
// decimal, anything else as hex. The strings of a REG_MULTI_SZ are joined
// with `separator`.
std::string Render(DWORD type, const char* data, size_t size, const char* separator) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(data, size).c_str();
        case REG_MULTI_SZ: {
            std::string text;
            for (size_t at = 0; at < size && data[at] != '\0';) {
                const std::string item = std::string(data + at, size - at).c_str();
                if (!text.empty()) text += separator;
                text += item;
                at += item.size() + 1;
            }
            return text;
        }
        case REG_DWORD:
            if (size == 4) return std::to_string(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
            break;
        case REG_DWORD_BIG_ENDIAN:
            if (size == 4) return std::to_string(bytes[3] | bytes[2] << 8 | bytes[1] << 16 | uint32_t(bytes[0]) << 24);
            break;
        case REG_QWORD:
            if (size == 8) {
                uint64_t number = 0;
                for (int i = 7; i >= 0; --i) number = number << 8 | bytes[i];
                return std::to_string(number);
            }
            break;
        default:
            break;
    }
    return Hex(bytes, size);
}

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

// The value's type and bytes; nullopt when there is no such value.
struct Value {
    DWORD type = 0;
    std::string bytes;
};

std::optional<Value> ReadValue(CRegKey& key, std::string name) {
    Value value;
    DWORD size = 0;
    if (RegQueryValueExA(key.Key(), name.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    ULONG stored = 0;
    if (const char* data = key.GetKeyData(name.data(), &stored)) value.bytes.assign(data, stored);
    return value;
}

std::string Quoted(const std::string& name) { return name.empty() ? "the default value" : "value '" + name + "'"; }

// Opens the key (creating the path with `create`); null, with the message
// given, when it cannot.
KeyPointer OpenKey(CRegKey& root, const KeyName& name, const std::string& shown, bool create) {
    std::string path = name.path;
    KeyPointer key(create ? root.CreateSubKey(path.data()) : root.GetSubKey(path.data()));
    if (!key) Fail(kFailed, shown + (create ? ": cannot create the key" : ": no such key"));
    return key;
}

int RunGet(const RegOptions& options, const KeyName& name) {
    CRegKey root(name.root);
    KeyPointer key = OpenKey(root, name, options.key, false);
    if (!key) return kFailed;
    const std::optional<Value> value = ReadValue(*key, *options.name);
    if (!value) return Fail(kFailed, options.key + ": no " + Quoted(*options.name));
    if (value->type == REG_MULTI_SZ) {
        std::printf("%s\n", Render(value->type, value->bytes.data(), value->bytes.size(), "\n").c_str());
    } else {
        std::printf("%s\n", Render(value->type, value->bytes.data(), value->bytes.size(), "").c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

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

int RunSet(const RegOptions& options, const KeyName& name) {
    const int given = int(options.text.has_value()) + int(options.dword.has_value()) + int(options.binary.has_value());
    if (given != 1) return Fail(kUsage, "set takes one value: text, --dword N or --binary HEX");
    std::optional<ULONG> number;
    std::optional<std::string> bytes;
    if (options.dword && !(number = ParseNumber(*options.dword))) {
        return Fail(kUsage, "--dword " + *options.dword + ": not a number from 0 to 4294967295 (or 0x0 to 0xffffffff)");
    }
    if (options.binary && !(bytes = ParseHex(*options.binary))) {
        return Fail(kUsage, "--binary " + *options.binary + ": not an even number of hex digits");
    }
    CRegKey root(name.root);
    KeyPointer key = OpenKey(root, name, options.key, true);
    if (!key) return kFailed;
    std::string valueName = *options.name;
    int written = 0;
    if (number) {
        written = key->SetKeyNum(valueName.data(), *number);
    } else if (bytes) {
        // The data travels as words; the bytes are copied into enough of them.
        std::vector<ULONG> words(bytes->size() / sizeof(ULONG) + 1);
        std::copy(bytes->begin(), bytes->end(), reinterpret_cast<char*>(words.data()));
        written = key->SetKeyData(valueName.data(), words.data(), static_cast<ULONG>(bytes->size()));
    } else {
        std::string text = *options.text;
        written = key->SetKeyString(valueName.data(), text.data());
    }
    if (!written) return Fail(kFailed, options.key + ": cannot write " + Quoted(valueName));
    return 0;
}

int RunList(const RegOptions& options, const KeyName& name) {
    CRegKey root(name.root);
    KeyPointer opened;
    if (!name.path.empty()) {
        opened = OpenKey(root, name, options.key, false);
        if (!opened) return kFailed;
    }
    CRegKey& key = opened ? *opened : root;
    std::vector<char> buffer(16384);  // the longest value name and its terminator
    const ULONG size = static_cast<ULONG>(buffer.size());
    for (ULONG i = 0; key.EnumerateSubKeys(i, buffer.data(), size); ++i) std::printf("%s\\\n", buffer.data());
    for (ULONG i = 0; key.EnumerateValues(i, buffer.data(), size); ++i) {
        const std::string valueName = buffer.data();
        const std::optional<Value> value = ReadValue(key, valueName);
        if (!value) continue;  // deleted meanwhile
        std::printf("%s\t%s\t%s\n", valueName.empty() ? "(default)" : valueName.c_str(), TypeName(value->type).c_str(),
                    Render(value->type, value->bytes.data(), value->bytes.size(), "\\0").c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

int RunDelete(const RegOptions& options, const KeyName& name) {
    CRegKey root(name.root);
    if (options.name) {
        KeyPointer opened;
        if (!name.path.empty()) {
            opened = OpenKey(root, name, options.key, false);
            if (!opened) return kFailed;
        }
        CRegKey& key = opened ? *opened : root;
        std::string valueName = *options.name;
        if (!key.SubKeyExists(valueName.data())) return Fail(kFailed, options.key + ": no " + Quoted(valueName));
        key.DeleteRegValue(valueName.data());
        if (key.SubKeyExists(valueName.data())) {
            return Fail(kFailed, options.key + ": cannot delete " + Quoted(valueName));
        }
        return 0;
    }
    if (name.path.empty()) return Fail(kUsage, options.key + ": a root key is never deleted");
    KeyPointer key = OpenKey(root, name, options.key, false);
    if (!key) return kFailed;
    if (!key->DeleteSubKeys(nullptr)) return Fail(kFailed, options.key + ": cannot delete the keys below it");
    key.reset();
    const size_t slash = name.path.rfind('\\');
    std::string parentPath = slash == std::string::npos ? std::string() : name.path.substr(0, slash);
    std::string last = name.path.substr(slash == std::string::npos ? 0 : slash + 1);
    KeyPointer parent;
    if (!parentPath.empty()) parent.reset(root.GetSubKey(parentPath.data()));
    CRegKey& above = parent ? *parent : root;
    if (!above.DeleteSubKeys(last.data())) return Fail(kFailed, options.key + ": cannot delete the key");
    return 0;
}

using Runner = int (*)(const RegOptions&, const KeyName&);

int Run(const RegOptions& options, Runner runner) {
    const std::optional<KeyName> name = ParseKey(options.key);
    if (!name) {
        return Fail(kUsage, options.key + ": unknown root (use HKCU, HKLM, HKCR, HKU, HKCC or their HKEY_ names)");
    }
    return runner(options, *name);
}

}  // namespace

void AddRegCommand(CLI::App& app, int& status) {
    CLI::App* reg = app.add_subcommand("reg", "Read, write, list and delete registry keys and values");
    reg->require_subcommand(1);
    reg->footer([] {
        return "On POSIX the registry is a database file: $QUOR_REGISTRY_FILE when set, else under\n"
               "$XDG_DATA_HOME or $HOME. Reading a value or key that is not there exits 1.\n"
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
    getCommand->add_option("NAME", get->name, nameHelp)->required();
    getCommand->callback([get, &status] { status = Run(*get, RunGet); });

    auto set = std::make_shared<RegOptions>();
    CLI::App* setCommand = reg->add_subcommand("set", "Write a value, creating the key path as needed");
    setCommand->add_option("KEY", set->key, keyHelp)->required();
    setCommand->add_option("NAME", set->name, nameHelp)->required();
    setCommand->add_option("VALUE", set->text, "Text, written as REG_SZ (give VALUE, --dword or --binary)");
    setCommand->add_option("--dword", set->dword, "A number, written as REG_DWORD (decimal or 0x hex)");
    setCommand->add_option("--binary", set->binary, "Bytes as hex digits, written as REG_BINARY");
    setCommand->callback([set, &status] { status = Run(*set, RunSet); });

    auto list = std::make_shared<RegOptions>();
    CLI::App* listCommand =
        reg->add_subcommand("list", "Print the sub-keys (ending in \\), then each value: name, type and data");
    listCommand->add_option("KEY", list->key, keyHelp)->required();
    listCommand->callback([list, &status] { status = Run(*list, RunList); });

    auto remove = std::make_shared<RegOptions>();
    CLI::App* deleteCommand =
        reg->add_subcommand("delete", "Delete a value, or without NAME the key with its whole tree");
    deleteCommand->add_option("KEY", remove->key, keyHelp)->required();
    deleteCommand->add_option("NAME", remove->name, nameHelp);
    deleteCommand->callback([remove, &status] { status = Run(*remove, RunDelete); });
}

}  // namespace quor::tool
