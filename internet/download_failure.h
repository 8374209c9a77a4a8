// SPDX-License-Identifier: MIT
// How a download runs (its flags) and why it ended without the whole file (its
// failure record), with the one wording of each failure that the library, the
// C interface and the tool share.
#pragma once

#include "platform/export.h"
#include "platform/host.h"

// How a download runs; the flags combine. Without any, a download makes one
// pass of at most 256000 bytes every 500 ms.
enum TDownloadFlags : DWORD {
    dlPaced = 0,
    // Passes follow one another without the 500 ms pause, each moving up to
    // 1 MiB: the download goes as fast as the link and the disk allow.
    dlFullSpeed = 0x1,
    // Continues the local file instead of emptying it: the rest is asked for
    // with "Range: bytes=SIZE-" and appended on 206 after its Content-Range
    // was checked; a 200 starts the file over; a 416 whose total is the file's
    // size ends at once as a whole file; any other answer fails with the file
    // untouched. A missing or empty file is simply downloaded.
    dlContinue = 0x2,
};

// Why a download ended without the whole file.
enum TDownloadFailureKind : DWORD {
    dfNone = 0,              // none: still running, or the whole file arrived
    dfStopped,               // the host stopped it before the end
    dfHttpStatus,            // the server answered with another status than the file's (httpStatus)
    dfCannotConnect,         // no connection to the server (refused, unreachable)
    dfNameNotResolved,       // the server's name does not resolve
    dfTimeout,               // the server stopped answering for the time-out
    dfCertificateUntrusted,  // the server's certificate is not signed by a trusted authority
    dfCertificateExpired,    // ... is out of its dates
    dfCertificateName,       // ... names another server
    dfProxyUnreachable,      // the proxy could not be reached
    dfShortBody,             // the connection ended before the announced length (received, announced)
    dfWriteFailed,           // the local file refused the data (error: the file system's code)
    dfTooManyRedirects,      // more than 20 redirects
    dfRangeRefused,          // continuing: the server's answer does not continue the local file
    dfConnectionBroken,      // the connection broke before the end of the data (no length announced)
    dfOther,                 // any other failure of the internet client (error)
};

// What a download knows about its end, once it has ended.
struct TDownloadFailure {
    DWORD kind;           // a TDownloadFailureKind
    DWORD error;          // the platform's error code of the failed call, 0 when none
    DWORD httpStatus;     // the HTTP status of the response, 0 when none came
    char statusText[64];  // its reason phrase ("Not Found"), zero-terminated, empty when none
    ULONG received;       // the bytes in the local file when the download ended
    ULONG announced;      // the whole file's size as announced, 0 when none was
};

// Writes one line of plain words saying why the download failed ("the server
// answered 404 Not Found", "the body ended after 100 of 2000 bytes") into
// `out` (`size` bytes, always zero-terminated when size > 0). Returns the
// length of the whole text, which was cut short when it is size or more.
QUOR_API DWORD DescribeDownloadFailure(const TDownloadFailure& failure, char* out, DWORD size);
