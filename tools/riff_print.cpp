// SPDX-License-Identifier: MIT
// The tree printers of quor riff. Every id and type goes out escaped, so that
// no byte of a hostile file reaches the terminal or breaks the JSON.
#include "tools/riff_print.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quor::tool {
namespace {

// Writes one line for the node, then its children at depth + 1. The offset is right-aligned in 10
// columns, and the id is indented two spaces per depth, so a chunk at depth 2 gets 4 spaces.
void AppendText(std::string& out, const ChunkNode& node, size_t depth) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%10lld", static_cast<long long>(node.offset));
    out += offset;
    out += "  " + std::string(2 * depth, ' ') + ShownId(CodeText(node.id)) + "  " + std::to_string(node.size);
    // Only nodes marked level carry a type.
    if (node.level) out += "  " + ShownId(node.type);
    if (node.padded) out += "  +pad";
    out += "\n";
    for (const ChunkNode& child : node.children) AppendText(out, child, depth + 1);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (!Printable(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Emits id, offset and size, then pad only when set. A level node adds its type and a chunks array
// that nests each child's object the same way, with commas only between children.
void AppendJson(std::string& out, const ChunkNode& node) {
    out += "{\"id\":" + JsonString(CodeText(node.id)) + ",\"offset\":" + std::to_string(node.offset) +
           ",\"size\":" + std::to_string(node.size);
    if (node.padded) out += ",\"pad\":true";
    if (node.level) {
        out += ",\"type\":" + JsonString(node.type) + ",\"chunks\":[";
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) out += ",";
            AppendJson(out, node.children[i]);
        }
        out += "]";
    }
    out += "}";
}

std::string JsonError(const WalkError& error) {
    return "\"error\":{\"offset\":" + std::to_string(error.offset) + ",\"id\":" + JsonString(error.id) +
           ",\"message\":" + JsonString(error.message) + "}";
}

}  // namespace

std::string TreeText(const RiffWalk& walk) {
    std::string out;
    // A root id of 0 means no root was walked, and the text is then empty.
    if (walk.root.id != 0) AppendText(out, walk.root, 0);
    return out;
}

std::string TreeJson(const RiffWalk& walk) {
    std::string out;
    if (walk.root.id != 0) {
        AppendJson(out, walk.root);
        if (walk.Failed()) {
            std::string error(1, ',');
            error += JsonError(walk.error);
            // The error goes in before the root object's final brace, so {...,"chunks":[...]}
            // becomes {...,"chunks":[...],"error":{...}}.
            out.insert(out.size() - 1, error);
        }
    } else {
        // With no root, the object holds only the error member.
        out += '{';
        out += JsonError(walk.error);
        out += '}';
    }
    return out + "\n";
}

}  // namespace quor::tool
