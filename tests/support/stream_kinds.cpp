// SPDX-License-Identifier: MIT
#include "tests/support/stream_kinds.h"

#include <stdexcept>

#include "tests/support/files.h"

namespace quor::test {

// Writes the content to the fixed name stream.bin, so two file streams made from one TempDir share
// one file; the third argument of Open carries the writable flag as 1 or 0, and a failed open
// throws.
std::unique_ptr<CRefObj> MakeFileStream(const TempDir& dir, const std::string& bytes, bool writable) {
    const std::string path = dir.Path("stream.bin");
    WriteFile(path, bytes);
    auto stream = std::make_unique<CFileObj>();
    if (!stream->Open(path.c_str(), 0, writable ? 1 : 0)) throw std::runtime_error("cannot open " + path);
    return stream;
}

std::unique_ptr<CRefObj> MakeMemoryStream(const TempDir&, const std::string& bytes, bool writable) {
    auto stream = std::make_unique<CMemObj>();
    // An empty content takes Create instead of Open over a zero-length buffer.
    if (bytes.empty()) {
        stream->Create();
    } else if (!stream->Open(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                             static_cast<ULONG>(bytes.size()))) {
        throw std::runtime_error("cannot fill a memory stream");
    }
    // The write mode is set after either branch, so it applies to both.
    stream->SetWriteMode(writable ? 1 : 0);
    return stream;
}

std::string ContentOf(CRefObj& stream) {
    // Reads Size bytes from 0, keeps only what Read returned (6 of 10 gives six bytes, a negative
    // count gives none), then restores the saved position.
    const LONG position = stream.Tell();
    stream.Seek(0, SEEK_SET);
    std::string bytes(static_cast<size_t>(stream.Size() > 0 ? stream.Size() : 0), '\0');
    const LONG got = stream.Read(bytes.data(), static_cast<LONG>(bytes.size()));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    stream.Seek(position, SEEK_SET);
    return bytes;
}

}  // namespace quor::test
