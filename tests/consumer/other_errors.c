// SPDX-License-Identifier: MIT
/* Another shared object of a host that exports the same plain names as the
   library's last-error calls, with an error value of its own, built as a
   well-made library is: its exports carry a version node of its own
   (other_errors.map) and its calls of its own functions bind inside it. */
static unsigned int g_error = 0;

unsigned int GetLastError(void) { return g_error; }
void SetLastError(unsigned int code) { g_error = code; }

/* Fails as the other library's calls fail: with its own error value. */
int other_fail(void) {
    SetLastError(4242u);
    return 0;
}
