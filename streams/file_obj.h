// SPDX-License-Identifier: MIT
// CFileObj: a stream over a file on disk, through the runtime's buffered files.
#pragma once

#include <cstdio>

#include "platform/export.h"
#include "platform/host.h"
#include "streams/ref_obj.h"

class CInternetDownload;
class MyInternetAccess;
struct TDownloadFailure;

namespace quor {
struct StreamAccess;
}

// A file stream counts positions from a base offset in its file, flushes every
// write, and may carry a download that fills the file. Positions, sizes and
// counts are signed 32-bit: files of 2^31 bytes or more are refused. Window
// positions (GetDataStart, GetDataEnd) are file positions, base offset
// included. Only Seek (and what seeks through it), SetDataOffsets, Copy and
// the download methods set a last-error value.
class QUOR_API CFileObj : public CRefObj {
public:
    CFileObj();  // closed, with no path, no window and no download
    // An independent, read-only copy (see Copy); closed, with
    // ERR_COPY_OPEN_FAILED, when the file cannot be opened again.
    CFileObj(CFileObj& source);
    // Closes this stream's file (dropping any download), takes the base part as
    // CRefObj does, then reopens the source's file read-only at the source's
    // position, as Copy: no file or download is ever shared by two streams.
    CFileObj& operator=(const CFileObj& source);

    // Stops and destroys an attached download (waiting for its worker), then
    // closes the file.
    ~CFileObj() override;
    // Opens `source`'s file again, read-only, with its base offset, position,
    // size and window, after closing this stream and dropping a running
    // download: 1 (last-error set by the final Seek); 0 with
    // ERR_COPY_OPEN_FAILED when `source` is no file stream (nothing changed)
    // or its file cannot be opened (this stream left closed).
    int Copy(CRefObj* source) override;
    // A new read-only copy, count 1, owned by the caller; null when the file
    // cannot be opened again (ERR_COPY_OPEN_FAILED) or memory runs out.
    CRefObj* Copy() override;
    int IsOpen() override;  // 1 while a file is open
    // Closes the file; path, window and an attached download stay. Not while a
    // download is still writing (see OpenFromInternet).
    void Close() override;
    // Reads up to `count` bytes, never past the end; the bytes read, 0 when
    // closed, at or past the end, or for `count` <= 0. No code.
    LONG Read(char* buffer, LONG count) override;
    // Writes and flushes at the position, growing the file up to the position
    // 2^31 - 1; the bytes written, 0 when closed, opened read-only or for
    // `count` <= 0. No code.
    LONG Write(char* buffer, LONG count) override;
    // SEEK_SET counts from the base offset. 1 with last-error 0; 0 with
    // ERR_STREAM_SEEK when closed, when the runtime's seek fails or the
    // position would pass 2^31 - 1, or when the target (for SEEK_CUR and
    // SEEK_END the bare offset) lies past the end or before the start, except
    // that in data mode 1 such a SEEK_CUR step wraps round the file. SEEK_END
    // with a base offset other than 0: 0, no code.
    int Seek(LONG offset, int whence) override;
    LONG Tell() override;  // the position, counted from the base offset
    LONG Size() override;  // the file's bytes from the base offset on
    int Type() override;   // always 1
    // Sets the window to [base + start, base + end) and the virtual start to
    // 0: 1 with last-error 0; 0 when closed or `start` == `end`, no code.
    int SetDataOffsets(ULONG start, ULONG end) override;
    LONG GetDataStart() override;     // the window's first file position; -1 before any window
    LONG GetDataEnd() override;       // the file position just past the window; -1 before any window
    LONG GetVirtualStart() override;  // where SeekToData counts from, inside the window
    // 1 when open and 0 <= `start` <= DataSize(); else 0, unchanged, no code.
    int SetVirtualStart(LONG start) override;
    LONG DataSize() override;  // window end - window start; -1 before any window
    // Seek's result for the window position; 0 with ERR_STREAM_SEEK when
    // closed, without a window or with an empty one.
    int SeekToData(LONG offset) override;
    // Reads from the position up to the window end; in data mode 1 it goes
    // back to the window start at or past the end until `count` bytes are
    // read. The bytes read; 0 when closed or for `count` <= 0.
    LONG ReadData(char* buffer, LONG count) override;
    // Without `append` writes at the position up to the window end (0 at or
    // past it); with it, writes at the window end and moves the end. -1 when
    // closed, without write mode, or when the window end cannot be reached
    // (Seek's code).
    LONG WriteData(char* buffer, LONG count, int append) override;
    // Opens the file ("rb", or "r+b" when `writable`) with position 0 at
    // `baseOffset`; a running download is dropped, an ended one stays. 1 on
    // success. 0 for a null path, one of 260 characters or more or a negative
    // base (stream untouched), or a file that cannot be opened, is a
    // directory or holds 2^31 bytes or more (stream closed). No code.
    virtual int Open(const char* path, LONG baseOffset, int writable);
    // Creates or empties the file ("w+b") for reading and writing, position
    // 0. 1 on success; 0 for a null path or one of 260 characters or more
    // (stream untouched) or a file that cannot be created (closed). No code.
    virtual int Create(const char* path);

    // Downloads (defined with the download). OpenFromInternet creates the
    // local file on this closed stream and attaches a download of `url` that
    // starts at once: 1 when the file was created (whether the worker could
    // start is not reported); 0 with ERR_STREAM_ALREADY_OPEN on an open
    // stream, ERR_INTERNET_NOT_OPEN for a null or closed session, or, with no
    // code, when the file cannot be created. An earlier download still
    // attached is destroyed. Until the download has ended the stream is used
    // only through the download methods below.
    int OpenFromInternet(MyInternetAccess* session, const char* url, char* localPath);
    // The same with a download's flags (TDownloadFlags: full speed, continuing
    // the local file). With dlContinue the local file is opened for reading
    // and writing as it stands (created when missing) instead of emptied.
    int OpenFromInternet(MyInternetAccess* session, const char* url, char* localPath, DWORD flags);
    // 1 while an attached download is running; no lock, no error code.
    int FileDownloading();
    // Bytes written so far and the announced total (0: none announced), as
    // the worker published them after its last write, without waiting for
    // its network call: 1. 0 with the outputs unchanged and no code without a
    // download or once it has ended.
    int GetDownloadAmounts(ULONG& downloaded, ULONG& total);
    // 1 when the whole body arrived, else 0; 0 with ERR_NO_DOWNLOAD without a
    // download.
    int DownloadWasSuccessful();
    // Stops the download (waiting for its worker), then deletes the file
    // (discard != 0: 1 whether or not the deletion succeeded, path emptied) or
    // reopens it read-only (Open's result). 0 with ERR_NO_DOWNLOAD without a
    // download. The ended download stays attached until the next
    // OpenFromInternet, an assignment or destruction.
    int CompleteDownload(int discard);
    // Why the attached download ended: 1 with `failure` filled once it has
    // ended (kind dfNone when the whole file arrived); 0 with `failure`
    // unchanged and no code while it runs; 0 with ERR_NO_DOWNLOAD without a
    // download.
    int GetDownloadFailure(TDownloadFailure& failure);

    // The stream's own path buffer: the path of the last successful Open or
    // Create; empty at first and after CompleteDownload(1).
    char* FilePath();
    // Copies that path into `out`, which must hold quor::kPathCapacity
    // characters; nothing for a null `out`.
    void GetFilePath(char* out);

private:
    friend struct quor::StreamAccess;

    FILE* m_file;                      // null while closed
    char m_path[quor::kPathCapacity];  // path last given to Open or Create
    LONG m_baseOffset;                 // file position of stream position 0
    LONG m_position;                   // file position of the next byte
    LONG m_endPosition;                // file position just past the last byte
    LONG m_dataStart;                  // file position of the window's first byte
    LONG m_dataEnd;                    // file position just past the window
    LONG m_virtualStart;               // SeekToData counts from here in the window
    CInternetDownload* m_download;     // owned; fills the file, destroyed with it
};
