// SPDX-License-Identifier: MIT
// Internet client services of the POSIX platform layer, on libcurl: the subset
// of the Windows internet client calls that the library makes, in its
// synchronous mode (every call blocks the calling thread until it is answered).
// One line of contract per call; the error codes are the platform's own and are
// set as the calling thread's last-error value on every failure.
#pragma once

#include <cstddef>

#include "platform/posix/types.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

// How a session reaches the network. The values a host passes to Open are in
// host.h; INTERNET_OPEN_TYPE_PRECONFIG takes the environment's proxy settings
// (http_proxy, https_proxy, all_proxy, no_proxy).

// Flags of InternetOpenUrlA; only INTERNET_FLAG_RELOAD changes anything here
// (it asks every cache on the way for a fresh copy).
#define INTERNET_FLAG_RELOAD 0x80000000UL
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000UL

// Options of InternetQueryOptionA.
#define INTERNET_OPTION_HANDLE_TYPE 9UL
#define INTERNET_OPTION_VERSION 40UL
// Handle types that INTERNET_OPTION_HANDLE_TYPE answers.
#define INTERNET_HANDLE_TYPE_INTERNET 1UL
#define INTERNET_HANDLE_TYPE_FTP_FILE 7UL
#define INTERNET_HANDLE_TYPE_HTTP_REQUEST 13UL

// The answer to INTERNET_OPTION_VERSION.
struct INTERNET_VERSION_INFO {
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
};

// Queries of HttpQueryInfoA (the layer answers these five, as text or as a
// number).
#define HTTP_QUERY_CONTENT_TYPE 1UL
#define HTTP_QUERY_CONTENT_LENGTH 5UL
#define HTTP_QUERY_STATUS_CODE 19UL
#define HTTP_QUERY_STATUS_TEXT 20UL
#define HTTP_QUERY_CONTENT_RANGE 53UL
#define HTTP_QUERY_FLAG_NUMBER 0x20000000UL

// Status notifications, in the order a request produces them. The information
// that comes with them: the host name (10), the server's address as text (11,
// 20, 21), a DWORD byte count (31, 41), the new URL (110), an
// INTERNET_ASYNC_RESULT holding the new handle (60), the closing handle's
// address (70); nothing for the others.
#define INTERNET_STATUS_RESOLVING_NAME 10UL
#define INTERNET_STATUS_NAME_RESOLVED 11UL
#define INTERNET_STATUS_CONNECTING_TO_SERVER 20UL
#define INTERNET_STATUS_CONNECTED_TO_SERVER 21UL
#define INTERNET_STATUS_SENDING_REQUEST 30UL
#define INTERNET_STATUS_REQUEST_SENT 31UL
#define INTERNET_STATUS_RECEIVING_RESPONSE 40UL
#define INTERNET_STATUS_RESPONSE_RECEIVED 41UL
#define INTERNET_STATUS_CLOSING_CONNECTION 50UL
#define INTERNET_STATUS_CONNECTION_CLOSED 51UL
#define INTERNET_STATUS_HANDLE_CREATED 60UL
#define INTERNET_STATUS_HANDLE_CLOSING 70UL
#define INTERNET_STATUS_REDIRECT 110UL

struct INTERNET_ASYNC_RESULT {
    DWORD_PTR dwResult;
    DWORD dwError;
};

typedef void(CALLBACK* INTERNET_STATUS_CALLBACK)(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                                 DWORD infoLength);
#define INTERNET_INVALID_STATUS_CALLBACK ((INTERNET_STATUS_CALLBACK)(intptr_t)-1)

// Error codes of the internet calls, and the kernel's that they also use.
#define ERROR_INVALID_DATA 13L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_ARITHMETIC_OVERFLOW 534L
#define ERROR_IO_PENDING 997L
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_EXTENDED_ERROR 12003L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_LOGIN_FAILURE 12015L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_HTTP_REDIRECT_FAILED 12156L
#define ERROR_INTERNET_PROXY_SERVER_UNREACHABLE 12165L
#define ERROR_INTERNET_SEC_INVALID_CERT 12169L

extern "C" {
// Opens a session. `accessType` is INTERNET_OPEN_TYPE_PRECONFIG, _DIRECT or
// _PROXY (then `proxy` lists the proxies, "host:port" for every scheme or
// "scheme=host:port" for one, and `proxyBypass` the hosts reached directly,
// '*' standing for any run of characters and "<local>" for names without a
// dot; entries separated by spaces or semicolons). `agent` is sent as the
// User-Agent of every request. ERROR_INVALID_PARAMETER for other access types,
// a proxy list without a proxy, or flags other than 0 (the layer is synchronous).
HINTERNET WINAPI InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);

// Sets the callback that receives the notifications of `handle` and of every
// handle opened under it afterwards (NULL: none). Returns the callback set
// before, or INTERNET_INVALID_STATUS_CALLBACK for a handle that is not open.
INTERNET_STATUS_CALLBACK WINAPI InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);

// Opens an http, https (certificates verified against the system's store) or
// ftp URL under a session and blocks until the response's headers have
// arrived, following up to 20 redirects. `context` travels with every
// notification of the new handle, which arrive on the calling thread: 60 (on
// the session's handle), then 10, 11, 20, 21, 30, 31, 40, 41; a redirect adds
// 110 and the new request's own; 50, 51 whenever the connection closes.
// INTERNET_FLAG_RELOAD asks every cache on the way for a fresh copy; other
// flags change nothing. `headers` (`headersLength` bytes, or up to the
// terminator for -1) adds header lines. An HTTP error status (404, 500) still
// opens the request. Fails with 12006 for an unknown scheme, 12005 for a URL
// that is not scheme://host..., 12007 when the name does not resolve, 12029
// when no connection can be made, 12165 when the proxy cannot be reached,
// 12045 for a certificate that no trusted authority signed, 12037 for one out
// of its dates, 12038 for one of another name, 12156 after 20 redirects,
// 12002 on a time-out (60 s to connect, 60 s without data), 12017 when the
// request or its session is closed meanwhile;
// a failed request announces 70 before the call returns.
HINTERNET WINAPI InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                                  DWORD_PTR context);

// Blocks until at least one byte can be read or the data has ended, then sets
// *available to all the bytes buffered (0 at the end of the data); at most
// about 1 MiB is buffered. Fails with the transfer's error (12031 when the
// connection broke) once nothing is left to read. `flags` and `context` are
// reserved and ignored.
BOOL WINAPI InternetQueryDataAvailable(HINTERNET request, LPDWORD available, DWORD flags, DWORD_PTR context);

// Reads up to `size` bytes, blocking until that many have arrived or the data
// has ended; success with *read == 0 is the end of the data. When the
// connection breaks before the end (fewer bytes than announced, a chunk cut
// short), the bytes that came are read first and the next read fails with
// 12031 (12002 after a time-out). Fails with 12017 when the handle is closed by
// another thread meanwhile, and with 12019 when called from a notification of
// the same request.
BOOL WINAPI InternetReadFile(HINTERNET request, LPVOID buffer, DWORD size, LPDWORD read);

// HTTP_QUERY_CONTENT_LENGTH, _CONTENT_TYPE, _CONTENT_RANGE, _STATUS_CODE and _STATUS_TEXT of
// the final response, as text or, with HTTP_QUERY_FLAG_NUMBER, as a DWORD.
// ERROR_HTTP_HEADER_NOT_FOUND when the response has no such header (or
// `index` asks for a second one), ERROR_INSUFFICIENT_BUFFER (with the size
// needed in *length) when the buffer is too small, ERROR_ARITHMETIC_OVERFLOW
// for a number beyond 32 bits, ERROR_HTTP_INVALID_QUERY_REQUEST for other
// queries, ERROR_INTERNET_INCORRECT_HANDLE_TYPE for a handle that is not an
// HTTP request. `index` may be NULL.
BOOL WINAPI HttpQueryInfoA(HINTERNET request, DWORD info, LPVOID buffer, LPDWORD length, LPDWORD index);

// INTERNET_OPTION_VERSION (1.2, whatever the handle) and
// INTERNET_OPTION_HANDLE_TYPE. ERROR_INVALID_HANDLE for a handle that is not
// open, ERROR_INTERNET_INCORRECT_HANDLE_TYPE for the handle type of NULL,
// ERROR_INSUFFICIENT_BUFFER (with the size needed) when *length is too small.
BOOL WINAPI InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length);

// Closes a session or request handle from any thread; closing a session closes
// its requests, and a call blocked on a closed request returns with 12017. The
// notifications 50, 51 (for a connection still open) and 70 reach the
// callback on the closing thread. A handle that is not open (never was, or
// closed already) fails with ERROR_INVALID_HANDLE; handle values are never
// handed out twice.
BOOL WINAPI InternetCloseHandle(HINTERNET handle);
}

namespace quor::posix {

// How many session and request handles are open in this process: a test's
// way to see that every handle a call opened was closed again.
size_t OpenInternetHandleCount() noexcept;

}  // namespace quor::posix
