// SPDX-License-Identifier: MIT
// quor_stream_: every stream, through the virtual operations of CRefObj.
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"

using quor::c_interface::Guarded;
using quor::c_interface::GuardedVoid;
using quor::c_interface::Handle;
using quor::c_interface::Object;
using quor::c_interface::Refuse;

namespace {

// The refusals shared by every call that moves bytes through a caller's
// buffer: a handle, a count that is not negative, and a buffer for it.
template <class Result>
bool RefusesTransfer(quor_stream* s, const void* buffer, int32_t count, Result failure, Result& result) noexcept {
    // The outcome travels through `result` so that each caller chooses its own failure value: 0
    // for plain reads and writes, -1 for quor_stream_write_data.
    if (s == nullptr) {
        result = Refuse(QUOR_ERROR_INVALID_HANDLE, failure);
        return true;
    }
    // A null buffer passes only with a count of 0: (nullptr, 0) goes through, while (nullptr, 5)
    // and (buf, -1) are refused.
    if (count < 0 || (buffer == nullptr && count > 0)) {
        result = Refuse(QUOR_ERROR_INVALID_PARAMETER, failure);
        return true;
    }
    return false;
}

// The value of a query, or `failure` with QUOR_ERROR_INVALID_HANDLE for a null
// stream.
template <class Result, class Query>
Result Ask(quor_stream* s, Result failure, Query query) noexcept {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, failure);
    // The cast turns the query's own return type into the caller's Result, for example Type() into
    // int, so each public query is a single lambda.
    return Guarded(failure, [&] { return static_cast<Result>(query(*Object(s))); });
}

}  // namespace

namespace quor::c_interface {

// Null is ignored; every other stream gives back one reference, except for a file stream with an
// attached download, which may be deleted outright.
void ReleaseStream(CRefObj* stream) noexcept {
    if (stream == nullptr) return;
    GuardedVoid([&] {
        // dynamic_cast picks out file streams; memory streams go straight to DeleteRefObject.
        if (CFileObj* file = dynamic_cast<CFileObj*>(stream)) {
            // Whether a download is attached: only an attached one answers
            // without ERR_NO_DOWNLOAD. The caller's last-error value stays.
            const DWORD saved = GetLastError();
            // With the value cleared, a nonzero code after the query can only have come from
            // DownloadWasSuccessful.
            SetLastError(0);
            // A download counts as attached when it reports success, or when the query leaves any
            // code other than ERR_NO_DOWNLOAD, 0 included.
            const bool attached = file->DownloadWasSuccessful() != 0 || GetLastError() != ERR_NO_DOWNLOAD;
            // The saved value is restored so that a release sets no code of its own, as the header
            // promises.
            SetLastError(saved);
            // With a download attached, a count of 2 or fewer means only the caller and the
            // download hold the file; deleting it now stops the download rather than leaving it
            // alive with the download's reference alone.
            if (attached && file->References() <= 2) {
                delete file;
                return;
            }
        }
        // DeleteRefObject takes the pointer by address and gives back one reference.
        DeleteRefObject(&stream);
    });
}

}  // namespace quor::c_interface

extern "C" {

int32_t quor_stream_read(quor_stream* s, void* buffer, int32_t count) {
    int32_t refused = 0;
    // `refused` is written only when RefusesTransfer returns true, so its initial value is never
    // returned.
    if (RefusesTransfer(s, buffer, count, int32_t{0}, refused)) return refused;
    // Brace-initialising int32_t rejects at compile time any Read result type that would narrow.
    return Guarded(int32_t{0}, [&] { return int32_t{Object(s)->Read(static_cast<char*>(buffer), count)}; });
}

int32_t quor_stream_write(quor_stream* s, const void* buffer, int32_t count) {
    int32_t refused = 0;
    if (RefusesTransfer(s, buffer, count, int32_t{0}, refused)) return refused;
    // The stream only reads the caller's bytes; the class takes them as char*.
    char* bytes = const_cast<char*>(static_cast<const char*>(buffer));
    return Guarded(int32_t{0}, [&] { return int32_t{Object(s)->Write(bytes, count)}; });
}

int quor_stream_seek(quor_stream* s, int32_t offset, int whence) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    // Only the three QUOR_SEEK_* origins pass, and `whence` reaches Seek unchanged.
    if (whence != QUOR_SEEK_SET && whence != QUOR_SEEK_CUR && whence != QUOR_SEEK_END) {
        return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    }
    return Guarded(0, [&] { return Object(s)->Seek(offset, whence); });
}

int32_t quor_stream_tell(quor_stream* s) {
    // -1 marks a null stream, because 0 is a valid position.
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.Tell(); });
}

int32_t quor_stream_size(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.Size(); });
}

int quor_stream_type(quor_stream* s) {
    return Ask(s, -1, [](CRefObj& o) { return o.Type(); });
}

int quor_stream_is_open(quor_stream* s) {
    // A null stream gives 0, the same as a closed one; only the last-error value separates them.
    return Ask(s, 0, [](CRefObj& o) { return o.IsOpen(); });
}

void quor_stream_close(quor_stream* s) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE);
    GuardedVoid([&] { Object(s)->Close(); });
}

int quor_stream_write_mode(quor_stream* s) {
    return Ask(s, 0, [](CRefObj& o) { return o.WriteMode(); });
}

void quor_stream_set_write_mode(quor_stream* s, int mode) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE);
    Object(s)->SetWriteMode(mode);
}

int quor_stream_set_data_offsets(quor_stream* s, uint32_t start, uint32_t end) {
    // The bounds go to the stream unchecked, and the stream alone decides whether to refuse them
    // with 0.
    return Ask(s, 0, [&](CRefObj& o) { return o.SetDataOffsets(start, end); });
}

int32_t quor_stream_data_start(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.GetDataStart(); });
}

int32_t quor_stream_data_end(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.GetDataEnd(); });
}

int32_t quor_stream_data_size(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.DataSize(); });
}

int32_t quor_stream_virtual_start(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.GetVirtualStart(); });
}

int quor_stream_set_virtual_start(quor_stream* s, int32_t start) {
    // The range check against the window's size is left to the stream.
    return Ask(s, 0, [&](CRefObj& o) { return o.SetVirtualStart(start); });
}

void quor_stream_set_data_mode(quor_stream* s, int mode) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE);
    GuardedVoid([&] { Object(s)->SetDataMode(mode); });
}

int quor_stream_data_mode(quor_stream* s) {
    return Ask(s, -1, [](CRefObj& o) { return o.DataMode(); });
}

int quor_stream_seek_to_data(quor_stream* s, int32_t offset) {
    return Ask(s, 0, [&](CRefObj& o) { return o.SeekToData(offset); });
}

int32_t quor_stream_read_data(quor_stream* s, void* buffer, int32_t count) {
    int32_t refused = 0;
    if (RefusesTransfer(s, buffer, count, int32_t{0}, refused)) return refused;
    return Guarded(int32_t{0}, [&] { return int32_t{Object(s)->ReadData(static_cast<char*>(buffer), count)}; });
}

int32_t quor_stream_write_data(quor_stream* s, const void* buffer, int32_t count, int append) {
    // Here -1 is the failure value, because 0 is a valid count of bytes written.
    int32_t refused = -1;
    if (RefusesTransfer(s, buffer, count, int32_t{-1}, refused)) return refused;
    char* bytes = const_cast<char*>(static_cast<const char*>(buffer));
    return Guarded(int32_t{-1}, [&] { return int32_t{Object(s)->WriteData(bytes, count, append)}; });
}

int32_t quor_stream_read_line(quor_stream* s, char* buffer, int32_t max_length) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, int32_t{0});
    // The buffer must hold max_length characters plus a terminator, so the smallest accepted
    // max_length of 1 needs 2 bytes.
    if (buffer == nullptr || max_length < 1) return Refuse(QUOR_ERROR_INVALID_PARAMETER, int32_t{0});
    return Guarded(int32_t{0}, [&] { return int32_t{Object(s)->ReadNextString(buffer, max_length)}; });
}

quor_stream* quor_stream_copy(quor_stream* s) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, static_cast<quor_stream*>(nullptr));
    return Guarded(static_cast<quor_stream*>(nullptr), [&] {
        // Clearing first lets a nonzero value after a null Copy be taken as the copy's own reason.
        SetLastError(0);
        CRefObj* copy = Object(s)->Copy();
        // A file stream names the file it could not open again; every other
        // failed copy is one that memory ran out for.
        if (copy == nullptr) {
            // A file copy that cannot reopen its file leaves QUOR_ERR_COPY_OPEN_FAILED and that
            // code is passed on; a failed copy that leaves 0 is reported as
            // QUOR_ERROR_NOT_ENOUGH_MEMORY.
            const DWORD code = GetLastError() != 0 ? GetLastError() : QUOR_ERROR_NOT_ENOUGH_MEMORY;
            return Refuse(code, static_cast<quor_stream*>(nullptr));
        }
        return Handle(copy);
    });
}

int quor_stream_add_reference(quor_stream* s) {
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    Object(s)->AddReference();
    // Any non-null handle gets 1, whatever AddReference returns.
    return 1;
}

int32_t quor_stream_references(quor_stream* s) {
    return Ask(s, int32_t{-1}, [](CRefObj& o) { return o.References(); });
}

void quor_stream_release(quor_stream** s) {
    // A null pointer or an already-cleared handle does nothing, so releasing twice through the
    // same pointer gives back only one reference.
    if (s == nullptr || *s == nullptr) return;
    CRefObj* stream = Object(*s);
    *s = nullptr;
    quor::c_interface::ReleaseStream(stream);
}

}  // extern "C"
