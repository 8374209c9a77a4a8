// SPDX-License-Identifier: MIT
// The window operations that the file stream and the memory stream share:
// SeekToData, ReadData and WriteData work the same on both, through the
// stream's own virtual Seek, Read and Write, on positions of the stream's
// storage. A window is made for one call, over the stream's own fields
// (StreamAccess::Window).
#pragma once

#include <cstdint>

#include "platform/host.h"

class CRefObj;

namespace quor {

class DataWindow {
public:
    // Where a looping ReadData goes back to the data start.
    enum class Wrap {
        AtOrPastEnd,  // once the position has reached or passed the data end
        AtEnd,        // only at the data end exactly
    };

    // `position` is the stream's live position field. `storageBase` is the
    // storage position of the stream's position 0 (a file stream's base offset;
    // 0 for memory). `refusalCode` is set when a seek is refused before it
    // reaches the stream (0: set nothing).
    DataWindow(CRefObj& stream, LONG dataStart, LONG& dataEnd, LONG virtualStart, const LONG& position,
               LONG storageBase, DWORD refusalCode, Wrap wrap) noexcept
        : m_stream(stream),
          m_dataStart(dataStart),
          m_dataEnd(dataEnd),
          m_virtualStart(virtualStart),
          m_position(position),
          m_storageBase(storageBase),
          m_refusalCode(refusalCode),
          m_wrap(wrap) {}

    // Moves to data start + ((virtual start + offset) mod window size), the
    // remainder taking the sign of the dividend. A window of size 0 (or none)
    // is refused with 0 rather than divided by.
    int SeekToData(LONG offset);

    // Reads from the position up to the data end; in data mode 1 goes back to
    // the data start (as `Wrap` says) until `count` bytes are read or a read
    // returns nothing.
    LONG ReadData(char* buffer, LONG count);

    // -1 unless the stream is in write mode; appends at the data end (moving it
    // by the bytes written) or writes at the position without passing the end.
    LONG WriteData(char* buffer, LONG count, int append);

private:
    // Seeks the stream to an absolute storage position; 0 when it does not fit
    // the stream's 32-bit offsets.
    int SeekToStorage(int64_t position);

    CRefObj& m_stream;
    LONG m_dataStart;
    LONG& m_dataEnd;
    LONG m_virtualStart;
    const LONG& m_position;
    LONG m_storageBase;
    DWORD m_refusalCode;
    Wrap m_wrap;
};

}  // namespace quor
