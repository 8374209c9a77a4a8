// SPDX-License-Identifier: MIT
#include "internet/download_failure.h"

#include <cstdarg>
#include <cstdio>

#include "platform/win32.h"

namespace {

// Formats into `out` as snprintf does, and answers the whole text's length.
DWORD Format(char* out, DWORD size, const char* format, ...) {
    // When `out` is null or `size` is 0, vsnprintf writes into this one-byte scratch instead,
    // which only receives the terminator. The full length is still counted, so Format(nullptr, 0,
    // "%lu", 123) answers 3.
    char ignored[1];
    va_list arguments;
    va_start(arguments, format);
    // A short buffer is cut but stays terminated. With size 10, "the server sent no answer" leaves
    // "the serve" in `out` and answers 25.
    const int length = std::vsnprintf(size > 0 && out != nullptr ? out : ignored,
                                      size > 0 && out != nullptr ? size : sizeof ignored, format, arguments);
    va_end(arguments);
    // A negative answer from vsnprintf (an encoding error) is reported as 0, the same as an empty
    // text.
    return length > 0 ? static_cast<DWORD>(length) : 0;
}

// The words for an internet client's code that no kind names.
const char* ClientError(DWORD error) {
    // Only these codes have their own words. Any other code answers null, and the caller then
    // falls back to printing the number.
    switch (error) {
        case ERROR_INTERNET_INVALID_URL:
            return "the URL is not valid";
        case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
            return "the URL's scheme is not supported";
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return "the secure connection could not be made";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "the server's answer was not understood";
        case ERROR_INTERNET_LOGIN_FAILURE:
            return "the server refused the login";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "memory ran out";
        case ERROR_INVALID_PARAMETER:
            return "no URL or no file was given";
        default:
            return nullptr;
    }
}

}  // namespace

DWORD DescribeDownloadFailure(const TDownloadFailure& f, char* out, DWORD size) {
    // The fields are widened to unsigned long because every format below prints them with %lu,
    // which expects that type and not DWORD.
    const unsigned long error = f.error;
    const unsigned long received = f.received;
    const unsigned long announced = f.announced;
    // Each named kind returns its own wording here. dfOther, and any value outside the enum,
    // breaks out to the error-code wording at the end.
    switch (f.kind) {
        case dfNone:
            return Format(out, size, "the whole file arrived (%lu bytes)", received);
        case dfStopped:
            return Format(out, size, "the download was stopped after %lu bytes", received);
        case dfHttpStatus:
            if (f.httpStatus == 0) return Format(out, size, "the server sent no answer");
            // The reason phrase is printed only when one came. When the format has no %s, the text
            // argument is passed anyway and ignored. For example, 404 with "Not Found" gives "the
            // server answered 404 Not Found".
            return Format(out, size, f.statusText[0] != '\0' ? "the server answered %lu %s" : "the server answered %lu",
                          static_cast<unsigned long>(f.httpStatus), f.statusText);
        case dfCannotConnect:
            return Format(out, size, "the server could not be reached (connection refused or no route)");
        case dfNameNotResolved:
            return Format(out, size, "the server's name does not resolve");
        case dfTimeout:
            return Format(out, size, "the server stopped answering (timed out)");
        case dfCertificateUntrusted:
            return Format(out, size, "the server's certificate is not signed by a trusted authority");
        case dfCertificateExpired:
            return Format(out, size, "the server's certificate has expired or is not valid yet");
        case dfCertificateName:
            return Format(out, size, "the server's certificate is for another name");
        case dfProxyUnreachable:
            return Format(out, size, "the proxy could not be reached");
        case dfShortBody:
            return Format(out, size, "the body ended after %lu of %lu bytes", received, announced);
        case dfWriteFailed:
            // Both disk-full codes share one wording. Any other write error is shown by its number
            // below.
            if (f.error == ERROR_DISK_FULL || f.error == ERROR_HANDLE_DISK_FULL) {
                return Format(out, size, "the local file could not be written: the disk is full (after %lu bytes)",
                              received);
            }
            if (f.error == ERROR_FILE_TOO_LARGE) {
                return Format(out, size,
                              "the local file could not be written: it would grow too large (after %lu bytes)",
                              received);
            }
            return Format(out, size, "the local file could not be written (error %lu, after %lu bytes)", error,
                          received);
        case dfTooManyRedirects:
            return Format(out, size, "the server redirected more than 20 times");
        case dfRangeRefused:
            // The status is added only when the server answered at all. A refusal without any
            // response keeps just the local size.
            if (f.httpStatus != 0) {
                return Format(out, size, "the server's answer does not continue the local file of %lu bytes (%lu %s)",
                              received, static_cast<unsigned long>(f.httpStatus), f.statusText);
            }
            return Format(out, size, "the server's answer does not continue the local file of %lu bytes", received);
        case dfConnectionBroken:
            return Format(out, size, "the connection broke after %lu bytes", received);
        default:
            break;
    }
    // For example, ERROR_INTERNET_INVALID_URL gives "the URL is not valid", while a code
    // ClientError does not know, such as 12345, gives "the download failed (error 12345)".
    if (const char* words = ClientError(f.error)) return Format(out, size, "%s", words);
    return Format(out, size, "the download failed (error %lu)", error);
}
