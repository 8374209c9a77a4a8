// SPDX-License-Identifier: MIT
// The media runtime probe: whether Windows Media Audio can be played on this
// machine, judged by the files of the Windows Media runtime.
#pragma once

#include "platform/export.h"

extern "C" {
// 1 when the runtime's core library, wmvcore.dll in the system directory,
// carries a file version a.b.c.d above 7.1 (a > 7, or a = 7 and b > 1) or of
// 7.1 with d >= 3055 (c plays no part), and wmsysprx.prx exists in the
// Windows directory; 0 otherwise, for whatever reason (a missing or
// unversioned file, a directory that cannot be found or whose path with the
// file name would not fit 259 characters, memory). Keeps no state, so any
// thread may call it at any time; it sets no last-error value of its own.
QUOR_API int Quor_SupportsWMA(void);
}
