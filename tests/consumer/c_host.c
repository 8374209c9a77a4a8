// SPDX-License-Identifier: MIT
/* A host written in C99, built against the installed C interface only: it
   writes a RIFF file into a memory stream, reads its chunk back, and reports
   a refusal through the last-error value. */
#include <stdio.h>
#include <string.h>

#include <quor_c.h>

int main(void) {
    char back[5] = {0};
    quor_sub_chunk chunk;
    quor_stream* memory = quor_memory_create();
    quor_riff* riff = quor_riff_create(memory, quor_riff_fourcc("TEST"));
    if (riff == NULL || !quor_riff_write_chunk(riff, quor_riff_fourcc("note"), "four", 4)) return 1;
    quor_riff_close(&riff);
    quor_stream_seek(memory, 0, QUOR_SEEK_SET);
    riff = quor_riff_open(memory, NULL);
    if (riff == NULL || !quor_riff_current(riff, NULL, &chunk) || chunk.size != 4) return 2;
    if (quor_riff_read_sub_chunk(riff, back, 4) != 4 || strcmp(back, "four") != 0) return 3;
    quor_riff_close(&riff);
    quor_stream_release(&memory);
    if (quor_file_open(NULL, 0, 0) != NULL || quor_last_error() != QUOR_ERROR_INVALID_PARAMETER) return 4;
    printf("C host: ok\n");
    return 0;
}
