// SPDX-License-Identifier: MIT
#include "streams/data_window.h"

#include <cstdio>

#include "streams/ref_obj.h"

namespace quor {

int DataWindow::SeekToStorage(int64_t position) {
    const int64_t offset = position - m_storageBase;
    // An offset beyond 32 bits is refused here, before the stream's Seek sees it.
    if (offset < INT32_MIN || offset > INT32_MAX) {
        if (m_refusalCode != 0) SetLastError(m_refusalCode);
        return 0;
    }
    return m_stream.Seek(static_cast<LONG>(offset), SEEK_SET);
}

int DataWindow::SeekToData(LONG offset) {
    const int64_t size = int64_t(m_dataEnd) - m_dataStart;
    if (size == 0) {
        if (m_refusalCode != 0) SetLastError(m_refusalCode);
        return 0;
    }
    // With data 100..110 (size 10), virtual start 3 and offset 12, (3 + 12) % 10 = 5, so the seek
    // goes to storage position 105.
    const int64_t remainder = (int64_t(m_virtualStart) + offset) % size;
    return SeekToStorage(int64_t(m_dataStart) + remainder);
}

LONG DataWindow::ReadData(char* buffer, LONG count) {
    if (count <= 0) return 0;
    if (m_stream.DataMode() != 1) {
        if (int64_t(m_position) + count > m_dataEnd) count = static_cast<LONG>(int64_t(m_dataEnd) - m_position);
        if (count <= 0) return 0;
        return m_stream.Read(buffer, count);
    }
    LONG done = 0;
    // Each pass reads at least one byte or ends the loop, so it always ends.
    while (done < count) {
        // With Wrap::AtEnd a position already past the end does not go back; the step below is
        // then not positive and the loop ends.
        const bool atEnd = m_wrap == Wrap::AtEnd ? m_position == m_dataEnd : m_position >= m_dataEnd;
        if (atEnd) SeekToStorage(m_dataStart);
        int64_t step = count - done;
        // The step is clipped so that no read passes the data end.
        if (int64_t(m_position) + step > m_dataEnd) step = int64_t(m_dataEnd) - m_position;
        if (step <= 0) break;
        const LONG got = m_stream.Read(buffer + done, static_cast<LONG>(step));
        // A read returning nothing ends the loop, so a failing stream cannot spin here.
        if (got == 0) break;
        done += got;
    }
    return done;
}

LONG DataWindow::WriteData(char* buffer, LONG count, int append) {
    if (m_stream.WriteMode() == 0) return -1;
    if (append != 0) {
        if (SeekToStorage(m_dataEnd) == 0) return -1;
        const LONG written = m_stream.Write(buffer, count);
        // The sum is taken in unsigned arithmetic, so it wraps instead of overflowing a signed
        // LONG.
        m_dataEnd = static_cast<LONG>(uint32_t(m_dataEnd) + uint32_t(written));
        return written;
    }
    // The write is clipped at the data end: position 95, end 100 and count 10 write 5 bytes.
    if (int64_t(m_position) + count > m_dataEnd) count = static_cast<LONG>(int64_t(m_dataEnd) - m_position);
    if (count <= 0) return 0;
    return m_stream.Write(buffer, count);
}

}  // namespace quor
