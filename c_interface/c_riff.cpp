// SPDX-License-Identifier: MIT
// quor_riff_: RIFF files on streams (CRIFF).
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "platform/alloc.h"
#include "riff/four_cc.h"

using quor::c_interface::FailureReason;
using quor::c_interface::Guarded;
using quor::c_interface::Handle;
using quor::c_interface::Object;
using quor::c_interface::Refuse;

namespace {

// Destroys the RIFF object. Its reference on the stream goes back through
// ReleaseStream, so that a downloaded file stream that only its download
// would still hold ends too.
void Destroy(CRIFF* riff) noexcept {
    // The stream is taken before the delete, because the RIFF object can no longer be asked for it
    // afterwards.
    CRefObj* stream = riff->GetRefObj();
    // The extra reference keeps the stream alive through the RIFF object's destruction.
    // ReleaseStream then gives it back and decides whether the stream ends.
    if (stream != nullptr) stream->AddReference();
    delete riff;
    quor::c_interface::ReleaseStream(stream);
}

// A new RIFF object on which `start` has succeeded, or null with the reason.
template <class Start>
quor_riff* NewRiff(quor_stream* stream, Start start) noexcept {
    // A null stream is refused before anything is allocated.
    if (stream == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, static_cast<quor_riff*>(nullptr));
    return Guarded(static_cast<quor_riff*>(nullptr), [&]() -> quor_riff* {
        CRIFF* riff = quor::NewObject<CRIFF>();
        if (riff == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, static_cast<quor_riff*>(nullptr));
        // The last error is cleared so that FailureReason can tell a start that set no reason, as
        // the file streams do.
        SetLastError(0);
        if (start(*riff, Object(stream))) return Handle(riff);
        const DWORD reason = FailureReason();
        // Destroy is used rather than a plain delete, so any stream reference that the failed
        // start left goes back through ReleaseStream.
        Destroy(riff);
        return Refuse(reason, static_cast<quor_riff*>(nullptr));
    });
}

// The result of an operation on the RIFF object, or `failure` with
// QUOR_ERROR_INVALID_HANDLE for a null one.
template <class Result, class Operation>
Result On(quor_riff* riff, Result failure, Operation operation) noexcept {
    // Every RIFF operation shares this null check. A throw inside the operation becomes `failure`
    // through Guarded.
    if (riff == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, failure);
    return Guarded(failure, [&] { return static_cast<Result>(operation(*Object(riff))); });
}

// The refusals of an operation that moves bytes through a caller's buffer.
bool BadTransfer(const void* buffer, int32_t count) noexcept { return count < 0 || (buffer == nullptr && count > 0); }

// The class reads the caller's bytes only, through non-const pointers.
char* Bytes(const void* data) noexcept { return const_cast<char*>(static_cast<const char*>(data)); }

}  // namespace

extern "C" {

uint32_t quor_riff_fourcc(const char* text) { return MakeFourCC(text); }

// `text` must hold five bytes: the four characters and the terminator written by FourCCText. A
// null `text` gives null and sets no reason.
char* quor_riff_fourcc_text(uint32_t code, char* text) {
    if (text == nullptr) return nullptr;
    char buffer[5];
    FourCCText(code, buffer);
    for (int i = 0; i < 5; ++i) text[i] = buffer[i];
    return text;
}

// `info` is optional and is written only after Open succeeds. On failure the caller's structure
// stays untouched.
quor_riff* quor_riff_open(quor_stream* stream, quor_chunk_info* info) {
    return NewRiff(stream, [&](CRIFF& riff, CRefObj* s) {
        _chunkInfo header{};
        if (riff.Open(s, &header) == 0) return false;
        if (info != nullptr) *info = quor_chunk_info{header.id, header.size, header.formType};
        return true;
    });
}

quor_riff* quor_riff_create(quor_stream* stream, uint32_t form_type) {
    return NewRiff(stream, [&](CRIFF& riff, CRefObj* s) { return riff.Create(s, form_type) != 0; });
}

// The caller's handle is set to null before destruction, so the same variable cannot reach the
// destroyed object afterwards.
void quor_riff_close(quor_riff** riff) {
    if (riff == nullptr || *riff == nullptr) return;
    CRIFF* object = Object(*riff);
    *riff = nullptr;
    Destroy(object);
}

// Both output pointers are optional. Any non-null handle gives 1.
int quor_riff_current(quor_riff* riff, quor_chunk_info* level, quor_sub_chunk* sub) {
    return On(riff, 0, [&](CRIFF& r) {
        _chunkInfo master{};
        _subChunk current{};
        r.GetCurrentChunkInfo(&master, &current);
        if (level != nullptr) *level = quor_chunk_info{master.id, master.size, master.formType};
        if (sub != nullptr) *sub = quor_sub_chunk{current.id, current.size};
        return 1;
    });
}

int quor_riff_level(quor_riff* riff) {
    // Failure is -1, so that an invalid handle differs from level 0.
    return On(riff, -1, [](CRIFF& r) { return r.LevelsDown(); });
}

// No reference is added to the stream here. The handle returned is the one the RIFF object holds.
quor_stream* quor_riff_stream(quor_riff* riff) {
    return On(riff, static_cast<quor_stream*>(nullptr), [](CRIFF& r) { return Handle(r.GetRefObj()); });
}

int32_t quor_riff_read(quor_riff* riff, void* buffer, int32_t count) {
    // BadTransfer refuses a negative count, or a null buffer with a positive count. A count of 0
    // with a null buffer passes. The check runs only for a non-null RIFF, so a null one reports an
    // invalid handle.
    if (riff != nullptr && BadTransfer(buffer, count)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, int32_t{0});
    return On(riff, int32_t{0}, [&](CRIFF& r) { return r.Read(static_cast<char*>(buffer), count); });
}

int32_t quor_riff_read_sub_chunk(quor_riff* riff, void* buffer, int32_t count) {
    // Failure here is -1, not 0 as in quor_riff_read.
    if (riff != nullptr && BadTransfer(buffer, count)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, int32_t{-1});
    return On(riff, int32_t{-1}, [&](CRIFF& r) { return r.ReadCurrentSubChunk(static_cast<char*>(buffer), count); });
}

int quor_riff_seek_to_chunk(quor_riff* riff, uint32_t id, int skip_current, int restore_on_failure) {
    return On(riff, 0, [&](CRIFF& r) { return r.SeekToChunk(id, skip_current, restore_on_failure); });
}

int quor_riff_first(quor_riff* riff) {
    return On(riff, 0, [](CRIFF& r) { return r.SeekToLevelBeginning(); });
}

int quor_riff_next(quor_riff* riff) {
    return On(riff, 0, [](CRIFF& r) { return r.SeekToNextChunk(); });
}

int quor_riff_previous(quor_riff* riff) {
    return On(riff, 0, [](CRIFF& r) { return r.SeekToPreviousChunk(); });
}

int quor_riff_seek_to_offset(quor_riff* riff, int32_t offset) {
    return On(riff, 0, [&](CRIFF& r) { return r.SeekToChunkAtOffset(offset); });
}

int quor_riff_descend(quor_riff* riff) {
    return On(riff, 0, [](CRIFF& r) { return r.Descend(); });
}

int quor_riff_ascend(quor_riff* riff) {
    return On(riff, 0, [](CRIFF& r) { return r.Ascend(); });
}

int quor_riff_write_chunk(quor_riff* riff, uint32_t id, const void* data, int32_t length) {
    // A null `data` is refused only when `length` is positive. A null pointer with length 0 is
    // passed on to WriteSubChunk.
    if (riff != nullptr && data == nullptr && length > 0) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return On(riff, 0, [&](CRIFF& r) { return r.WriteSubChunk(id, Bytes(data), length); });
}

int quor_riff_write_list(quor_riff* riff, uint32_t list_type) {
    return On(riff, 0, [&](CRIFF& r) { return r.WriteListChunkHeader(list_type); });
}

int32_t quor_riff_write(quor_riff* riff, const void* data, int32_t length) {
    // The same transfer refusals as for reading apply to the bytes written.
    if (riff != nullptr && BadTransfer(data, length)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, int32_t{0});
    return On(riff, int32_t{0}, [&](CRIFF& r) { return r.Write(Bytes(data), length); });
}

int quor_riff_start_stream(quor_riff* riff, uint32_t id) {
    return On(riff, 0, [&](CRIFF& r) { return r.StartWriteStream(id); });
}

int32_t quor_riff_write_stream_data(quor_riff* riff, const void* data, int32_t length) {
    // Stream data is checked like any other write before it reaches WriteStreamData.
    if (riff != nullptr && BadTransfer(data, length)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, int32_t{0});
    return On(riff, int32_t{0}, [&](CRIFF& r) { return r.WriteStreamData(Bytes(data), length); });
}

int32_t quor_riff_stream_data_count(quor_riff* riff) {
    // Failure is -1, so that an invalid handle differs from a count of 0.
    return On(riff, int32_t{-1}, [](CRIFF& r) { return r.CurrentStreamDataCount(); });
}

int quor_riff_end_stream(quor_riff* riff) {
    // A 0 result is either the class's own failure or a null handle. Only the null handle sets a
    // reason here.
    return On(riff, 0, [](CRIFF& r) { return r.EndWriteStream(); });
}

}  // extern "C"
