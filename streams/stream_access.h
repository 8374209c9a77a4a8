// SPDX-License-Identifier: MIT
// The library's own work on the private parts of the exported stream classes.
// The classes name this one unexported type as a friend, so that these helpers
// are never members: an exported class exports every member, and a helper
// that changed would change the library's binary interface.
#pragma once

#include "streams/data_window.h"
#include "streams/error_codes.h"
#include "streams/file_obj.h"
#include "streams/mem_obj.h"

namespace quor {

class BlockList;

struct StreamAccess {
    // The data window of a stream, over its own fields. A file stream counts
    // window positions in its file and wraps a looping read at or past the data
    // end; a memory stream counts from 0, wraps only exactly at the data end and
    // sets no last-error value.
    static DataWindow Window(CFileObj& stream) noexcept {
        return DataWindow(stream, stream.m_dataStart, stream.m_dataEnd, stream.m_virtualStart, stream.m_position,
                          stream.m_baseOffset, ERR_STREAM_SEEK, DataWindow::Wrap::AtOrPastEnd);
    }
    static DataWindow Window(CMemObj& stream) noexcept {
        return DataWindow(stream, stream.m_dataStart, stream.m_dataEnd, stream.m_virtualStart, stream.m_position, 0, 0,
                          DataWindow::Wrap::AtEnd);
    }

    // Closes the file and stops and destroys the attached download before the
    // stream is pointed at another file, or destroyed; with
    // `keepEndedDownload`, a download that has ended stays attached (so that
    // it still answers after its file was reopened).
    static void Detach(CFileObj& stream, bool keepEndedDownload) noexcept;
    // Empties the stream's file in place and leaves it open for reading and
    // writing at position 0, its download still attached (the download itself
    // calls this when a server sends the whole file where the rest was asked
    // for). False, with the stream closed, when the file cannot be reopened.
    static bool StartOver(CFileObj& stream) noexcept;

    // Replaces every block of the stream by `block` (which now belongs to the
    // stream); false, with the stream unchanged and `block` freed, when that
    // cannot be done.
    static bool ReplaceBlocks(CMemObj& stream, _vupDataBlock* block) noexcept;
    // Gives `target` the content of `source`: its own copy of the bytes, in one
    // block of the source's allocated length, and every field but the position.
    static void CopyContent(CMemObj& target, const CMemObj& source) noexcept;

    // The block list and name of a memory stream, as the library's tests
    // inspect them.
    static const BlockList* Blocks(const CMemObj& stream) noexcept { return stream.m_blocks; }
    static char* Name(CMemObj& stream) noexcept { return stream.m_name; }
};

}  // namespace quor
