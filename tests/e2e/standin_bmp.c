/* standin_bmp: writes a stand-in picture for the game's DATA/ folder, so a
 * test can tell its frames apart by colour.
 *
 *   standin_bmp [--columns] OUT.bmp W H RRGGBB [RRGGBB ...]
 *
 * The picture is W x H, an uncompressed 24-bit BMP (BITMAPINFOHEADER,
 * bottom-up rows padded to 4 bytes), made of as many horizontal bands of
 * equal height as colours are given, the first at the top: a sheet of
 * frames stacked one under the other gets one colour per frame. When N
 * colours do not divide H evenly, row y takes colour number y*N/H (rounded
 * down). With --columns the bands are vertical, the first at the left, for
 * a sheet of frames side by side.
 *
 * Remember that the game keys out pure black (000000).
 *
 * Exit status: 0 written, 1 usage, 3 the file could not be written.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    kFileHeaderBytes = 14,
    kInfoHeaderBytes = 40,
    kMaxSide = 16384,
    kMaxBands = 256,
    kPixelsPerMetre = 2835, /* 72 dots per inch */
};

static int usage(void) {
    fputs("usage: standin_bmp [--columns] OUT.bmp W H RRGGBB [RRGGBB ...]\n", stderr);
    return 1;
}

static int parse_side(const char *text, long *value) {
    char *end = NULL;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0' && *value > 0 && *value <= kMaxSide;
}

static int parse_colour(const char *text, unsigned char rgb[3]) {
    if (strlen(text) != 6) {
        return 0;
    }
    for (int i = 0; i < 6; i++) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return 0;
        }
    }
    const unsigned long value = strtoul(text, NULL, 16);
    rgb[0] = (unsigned char)(value >> 16);
    rgb[1] = (unsigned char)(value >> 8);
    rgb[2] = (unsigned char)value;
    return 1;
}

static void put16(unsigned char *at, uint16_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
}

static void put32(unsigned char *at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        at[i] = (unsigned char)(value >> (8 * i));
    }
}

int main(int argc, char **argv) {
    long width;
    long height;
    const int columns = argc > 1 && strcmp(argv[1], "--columns") == 0;
    if (columns) {
        argc--;
        argv++;
    }
    if (argc < 5 || !parse_side(argv[2], &width) || !parse_side(argv[3], &height)) {
        return usage();
    }
    const int bands = argc - 4;
    if (bands > kMaxBands || bands > (columns ? width : height)) {
        fputs("standin_bmp: more bands than rows or columns\n", stderr);
        return 1;
    }
    unsigned char colours[kMaxBands][3];
    for (int i = 0; i < bands; i++) {
        if (!parse_colour(argv[4 + i], colours[i])) {
            fprintf(stderr, "standin_bmp: '%s' is not RRGGBB\n", argv[4 + i]);
            return usage();
        }
    }

    const uint32_t row_bytes = (uint32_t)((width * 24 + 31) / 32) * 4;
    const uint32_t pixel_bytes = row_bytes * (uint32_t)height;
    const uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes;

    unsigned char header[kFileHeaderBytes + kInfoHeaderBytes];
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, offset + pixel_bytes);
    put32(header + 10, offset);
    unsigned char *info = header + kFileHeaderBytes;
    put32(info + 0, kInfoHeaderBytes);
    put32(info + 4, (uint32_t)width);
    put32(info + 8, (uint32_t)height); /* positive: bottom-up */
    put16(info + 12, 1);               /* planes */
    put16(info + 14, 24);              /* bits per pixel */
    put32(info + 16, 0);               /* BI_RGB: uncompressed */
    put32(info + 20, pixel_bytes);
    put32(info + 24, kPixelsPerMetre);
    put32(info + 28, kPixelsPerMetre);

    unsigned char *row = calloc(row_bytes, 1);
    if (row == NULL) {
        fputs("standin_bmp: out of memory\n", stderr);
        return 3;
    }
    FILE *file = fopen(argv[1], "wb");
    if (file == NULL) {
        perror("standin_bmp");
        free(row);
        return 3;
    }
    int ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    /* The file's first row is the picture's bottom one. */
    for (long y = height - 1; y >= 0 && ok; y--) {
        for (long x = 0; x < width; x++) {
            const long band = columns ? x * bands / width : y * bands / height;
            row[3 * x + 0] = colours[band][2]; /* stored blue, green, red */
            row[3 * x + 1] = colours[band][1];
            row[3 * x + 2] = colours[band][0];
        }
        ok = fwrite(row, 1, row_bytes, file) == row_bytes;
    }
    free(row);
    if (fclose(file) != 0 || !ok) {
        perror("standin_bmp");
        return 3;
    }
    return 0;
}
