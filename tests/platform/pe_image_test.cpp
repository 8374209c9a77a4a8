// SPDX-License-Identifier: MIT
// The POSIX layer's PE image parser over bytes in memory, with no file between:
// the fixture writer's images answer every lookup from their own bytes, and
// bytes that are no image, or a failed parse after a good one, find nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/pe_image.h"
#include "platform/win32.h"
#include "tests/support/files.h"
#include "tests/support/pe_writer.h"

namespace {

using quor::posix::PeImage;
using quor::posix::ResourceData;
using quor::posix::ResourceKey;
using quor::test::Pattern;
using quor::test::PeContents;
using quor::test::PeVersion;

// The file version that is written into each image's version resource and read back from its fixed
// file info.
constexpr PeVersion kVersion{5, 6, 7, 8};

ResourceKey Id(uint32_t id) { return ResourceKey::ById(id); }

// The length comes from strlen, so the name is passed without its terminator.
ResourceKey Name(const char* name) { return ResourceKey::ByName(name, std::strlen(name)); }

// The bytes of an image in a buffer of exactly their size, so that a read past
// them shows under the address sanitizer.
std::vector<unsigned char> Bytes(const std::string& image) { return {image.begin(), image.end()}; }

// What a lookup finds: its bytes, or the error.
struct Answer {
    DWORD error = ERROR_SUCCESS;
    std::string bytes;
    // Defaulted equality lets EXPECT_EQ compare whole answers; the operator<< below prints them in
    // failure messages.
    bool operator==(const Answer&) const = default;
};

// On failure, returns the error with no bytes. On success, it checks that the image still points
// into the caller's own buffer and that the found range ends inside it. Only then does it copy
// that range out as the answer.
Answer Find(const PeImage& image, const std::vector<unsigned char>& bytes, const ResourceKey& name,
            const ResourceKey& type) {
    ResourceData found;
    const DWORD error = image.FindResource(name, type, found);
    if (error != ERROR_SUCCESS) return {error, ""};
    EXPECT_EQ(image.Bytes(), bytes.data());
    EXPECT_LE(found.offset + found.size, bytes.size());
    return {error, std::string(reinterpret_cast<const char*>(bytes.data() + found.offset), found.size)};
}

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.error << " \"" << answer.bytes << "\"";
}

// Three resources. Two lie under the named type WAVE: one named, of 300 pattern bytes, and one
// with id 7. The third is named Data under the type with id 10, so both named and numbered types
// and names are covered.
PeContents Sounds(bool pe32Plus) {
    PeContents contents;
    contents.resources = {
        {std::string("WAVE"), std::string("Intro"), Pattern(300)},
        {std::string("WAVE"), uint16_t(7), "seven bytes"},
        {uint16_t(10), std::string("Data"), "ten"},
    };
    contents.fileVersion = kVersion;
    contents.pe32Plus = pe32Plus;
    return contents;
}

TEST(PeImage, AnswersEveryLookupFromTheBytes) {
    struct Case {
        const char* what;
        ResourceKey name, type;
        Answer answer;
    };
    // Names match whatever their case, and an id never matches a name. For example, id 7 under
    // type 10 gives a name error rather than a type error, because type 10 exists but holds only
    // the name Data.
    const Case cases[] = {
        {"by names", Name("Intro"), Name("WAVE"), {ERROR_SUCCESS, Pattern(300)}},
        {"names upper-cased", Name("intro"), Name("wave"), {ERROR_SUCCESS, Pattern(300)}},
        {"by id", Id(7), Name("WAVE"), {ERROR_SUCCESS, "seven bytes"}},
        {"an id type", Name("DATA"), Id(10), {ERROR_SUCCESS, "ten"}},
        {"no such type", Name("Intro"), Name("WAV"), {ERROR_RESOURCE_TYPE_NOT_FOUND, ""}},
        {"no such name", Name("Outro"), Name("WAVE"), {ERROR_RESOURCE_NAME_NOT_FOUND, ""}},
        {"a name is no id", Id(7), Id(10), {ERROR_RESOURCE_NAME_NOT_FOUND, ""}},
    };
    // The same cases run over a PE32 image and a PE32+ image built from the same contents.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const std::vector<unsigned char> bytes = Bytes(quor::test::BuildPe(Sounds(pe32Plus)));
        PeImage image;
        ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), DWORD(ERROR_SUCCESS));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Find(image, bytes, c.name, c.type), c.answer);
        }
        ResourceData version;
        // The version block must be byte for byte what the writer put there.
        ASSERT_TRUE(image.FindVersion(version));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + version.offset), version.size),
                  quor::test::VersionBlock(kVersion));
        uint32_t fixedAt = 0;
        // fixedAt is the offset of the fixed file info within the block. memcpy reads it wherever
        // it lies, with no alignment needed, and its two words must carry kVersion.
        ASSERT_TRUE(quor::posix::FixedFileInfoOf(bytes.data() + version.offset, fixedAt));
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, bytes.data() + version.offset + fixedAt, sizeof fixed);
        EXPECT_EQ(fixed.dwFileVersionMS, kVersion.Ms());
        EXPECT_EQ(fixed.dwFileVersionLS, kVersion.Ls());
    }
}

// Each case first parses a good image, then parses bad bytes into the same object. The failed
// parse must leave nothing of the good image to find.
TEST(PeImage, BytesThatAreNoImageFindNothingOfAnEarlierOne) {
    const std::string good = quor::test::BuildPe(Sounds(false));
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // none: a null pointer
    };
    // The cut case keeps only 24 bytes past kPeHeaderOffset, so the bytes end inside the headers.
    const Case cases[] = {
        {"no bytes", std::nullopt},
        {"empty", std::string()},
        {"a signature alone", std::string("MZ")},
        {"zeros", std::string(4096, '\0')},
        {"headers cut", good.substr(0, quor::test::kPeHeaderOffset + 24)},
    };
    const std::vector<unsigned char> goodBytes = Bytes(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeImage image;
        ASSERT_EQ(image.Parse(goodBytes.data(), goodBytes.size()), DWORD(ERROR_SUCCESS));
        // value_or("") gives an empty buffer for the null case, so a size of 0 goes with the null
        // pointer.
        const std::vector<unsigned char> bytes = Bytes(c.bytes.value_or(""));
        EXPECT_EQ(image.Parse(c.bytes ? bytes.data() : nullptr, bytes.size()), DWORD(ERROR_BAD_EXE_FORMAT));
        // After a failed parse, a lookup answers ERROR_RESOURCE_DATA_NOT_FOUND rather than a type
        // or name error. Find then skips its checks on the buffer.
        EXPECT_EQ(Find(image, bytes, Name("Intro"), Name("WAVE")), (Answer{ERROR_RESOURCE_DATA_NOT_FOUND, ""}));
        ResourceData version;
        EXPECT_FALSE(image.FindVersion(version));
    }
}

}  // namespace
