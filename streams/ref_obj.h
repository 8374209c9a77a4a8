// SPDX-License-Identifier: MIT
// CRefObj: the common, reference-counted interface of every stream.
#pragma once

#include "platform/export.h"
#include "platform/host.h"

// A stream that holds nothing: every operation has a defined base behaviour
// (almost all return 0), so a plain CRefObj can stand wherever a stream is
// expected. The slot order of the virtual operations is part of the interface.
// Each comment below gives the operation's contract and, after "Base:", what
// this class itself does; this class's own code sets no last-error value.
class QUOR_API CRefObj {
public:
    CRefObj();                                 // count 1, write mode 0, data mode 0
    CRefObj(const CRefObj& other);             // count 1; both modes copied
    CRefObj& operator=(const CRefObj& other);  // copies the count too

    virtual ~CRefObj();
    // Makes this stream a copy of `source`; 1 on success, 0 on failure. Base: 0, copies nothing.
    virtual int Copy(CRefObj* source);
    // A new copy on the heap, count 1, owned by the caller; null on failure.
    // Base: a plain CRefObj with both modes copied.
    virtual CRefObj* Copy();
    virtual int IsOpen();  // 1 while the stream is open, else 0. Base: 0
    virtual void Close();  // lets go of the storage. Base: nothing
    // Reads up to `count` bytes at the position and moves past them; the bytes
    // read, 0 at the end or on failure. Base: 0
    virtual LONG Read(char* buffer, LONG count);
    // Writes `count` bytes at the position and moves past them; the bytes
    // written, 0 on failure. Base: 0
    virtual LONG Write(char* buffer, LONG count);
    // Moves the position (whence SEEK_SET, SEEK_CUR or SEEK_END); 1 on success, 0 on failure. Base: 0
    virtual int Seek(LONG offset, int whence);
    virtual LONG Tell();  // the position. Base: 0
    virtual LONG Size();  // the bytes the stream holds. Base: 0
    virtual int Type();   // 1 file; 2 memory from a buffer or for writing; 3 memory from a resource; 0 none. Base: 0
    // Sets the data window to [start, end) and its virtual start to 0; 1 on success, 0 on failure. Base: 0
    virtual int SetDataOffsets(ULONG start, ULONG end);
    virtual LONG GetDataStart();              // the window's first position; -1 while none is set. Base: 0
    virtual LONG GetDataEnd();                // the position just past the window; -1 while none is set. Base: 0
    virtual LONG GetVirtualStart();           // where SeekToData counts from in the window. Base: 0
    virtual int SetVirtualStart(LONG start);  // 1 when 0 <= start <= DataSize(), else 0. Base: 0
    virtual LONG DataSize();                  // window end - window start. Base: 0
    virtual void SetDataMode(int mode);       // 1: ReadData loops over the window; stored by every stream
    // Moves to window start + (virtual start + offset) mod window size; 1 on success, 0 on failure. Base: 0
    virtual int SeekToData(LONG offset);
    // Reads up to `count` bytes of the window from the position: up to its end,
    // or round and round in data mode 1; the bytes read. Base: 0
    virtual LONG ReadData(char* buffer, LONG count);
    // Writes inside the window (append 0) or at its end, moving the end
    // (append != 0); the bytes written, -1 without write mode. Base: 0
    virtual LONG WriteData(char* buffer, LONG count, int append);

    void AddReference();          // one more holder
    short DecReference();         // one holder less; the count left. Never destroys the object
    short References();           // the count of holders
    int WriteMode();              // 1 when the stream may be written
    void SetWriteMode(int mode);  // sets that flag; it opens no file for writing
    int DataMode();               // 1 when ReadData loops over the window
    // Reads the next text line into `buffer` (at most maxLength characters and
    // a terminator) and consumes the CR/LF run after it; line breaks met at the
    // call's start stay in front of the text, and a longer line goes on in the
    // next call. The characters stored; 0 when nothing is left, for a null
    // buffer or a maxLength below 1. Sets no code of its own.
    LONG ReadNextString(char* buffer, LONG maxLength);

private:
    short m_references;  // holders; a plain counter, not atomic
    LONG m_writeMode;    // 1: the stream may be written
    LONG m_dataMode;     // 1: ReadData loops over the data window
};

// Gives one reference back. Destroys the object and nulls *holder only when
// the count reaches exactly 0; a null holder or pointer is ignored.
QUOR_API void DeleteRefObject(CRefObj** holder);
