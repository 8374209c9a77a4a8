// SPDX-License-Identifier: MIT
// Writes the path fuzz target's seed corpus: a base path, a newline, and a
// path or relative form, in the shapes the tests use.
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"sibling", "C:\\a\\b\\f.txt\nC:\\a\\c\\g.txt"},
        {"root", "C:\\a\\b\\f.txt\nC:\\g.txt"},
        {"prefix", "C:\\a\\b\\f.txt\nC:\\a\\bc\\g.txt"},
        {"climb", "C:\\a\\b\\f.txt\n\\..\\..\\..\\y\\z.txt"},
        {"dots", "C:\\a\\b\\f.txt\nx\\..\\.\\...\\.hidden"},
        {"server", "\\\\srv\\share\\d\\f.txt\n\\\\srv\\share\\e\\g.txt"},
        {"no-drive", "a\\b\\f.txt\n\\..\\..\\y"},
        {"long", "C:\\" + std::string(255, 'd') + "\\f.txt\nC:\\x.y"},
        {"backslashes", "C" + std::string(258, '\\') + "\nCx"},
    };
    for (const auto& [name, text] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name + ".txt";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return 0;
}
