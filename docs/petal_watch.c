/* petal_watch: watches the game's window for a falling petal, for the
 * screenshot script.
 *
 *   petal_watch WINDOW REFERENCE.ppm TOP BOTTOM SECONDS
 *
 * REFERENCE is the play screen with no petal in flight, as xshot saved it.
 * The window is read over and over; the pixels that differ from REFERENCE
 * in the petals' part of the screen (columns 0..399, every row) are taken
 * as the petal. Once their centre lies between rows TOP and BOTTOM, prints
 * "X Y RED GREEN BLUE WIDTH": the centre, the petal's mean colour and the
 * width of what differs (the two halves of a cut petal lie far apart), and
 * exits 0.
 * Exits 1 when nothing is seen there within SECONDS, 2 on a usage or X error.
 */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tests/e2e/ximage.h"

enum {
    kWidth = 400,         /* the part of the screen petals fall through */
    kHeight = 480,
    kMinPixels = 40,      /* fewer differing pixels are noise */
    kChannelSlack = 24,   /* a pixel differs when a channel moves more than this */
};

static double now_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Reads a binary PPM's top-left kWidth x kHeight pixels. */
static int read_reference(const char *path, unsigned char *pixels) {
    FILE *file = fopen(path, "rb");
    if (file == NULL) {
        return 0;
    }
    int width = 0;
    int height = 0;
    int depth = 0;
    const int ok = fscanf(file, "P6 %d %d %d", &width, &height, &depth) == 3 && fgetc(file) != EOF &&
                   width >= kWidth && height >= kHeight && depth == 255;
    for (int y = 0; ok && y < kHeight; y++) {
        if (fread(pixels + (size_t)y * kWidth * 3, 3, kWidth, file) != kWidth ||
            fseek(file, (long)(width - kWidth) * 3, SEEK_CUR) != 0) {
            fclose(file);
            return 0;
        }
    }
    fclose(file);
    return ok;
}

/* Where the pixels that differ from the reference lie, and their colour. */
typedef struct {
    long count;
    long left;
    long right;
    long sumX;
    long sumY;
    long sum[3];
} Difference;

static Difference compare(const RgbImage *image, const unsigned char *reference) {
    Difference found = {0, kWidth, -1, 0, 0, {0, 0, 0}};
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const unsigned char *rgb = x_rgb_at(image, x, y);
            const unsigned char *was = reference + ((size_t)y * kWidth + (size_t)x) * 3;
            int differs = 0;
            for (int c = 0; c < 3; c++) {
                differs |= abs(rgb[c] - was[c]) > kChannelSlack;
            }
            if (differs) {
                found.count++;
                found.left = x < found.left ? x : found.left;
                found.right = x > found.right ? x : found.right;
                found.sumX += x;
                found.sumY += y;
                for (int c = 0; c < 3; c++) {
                    found.sum[c] += rgb[c];
                }
            }
        }
    }
    return found;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fputs("usage: petal_watch WINDOW REFERENCE.ppm TOP BOTTOM SECONDS\n", stderr);
        return 2;
    }
    const int top = atoi(argv[3]);
    const int bottom = atoi(argv[4]);
    const double until = now_seconds() + atof(argv[5]);
    static unsigned char reference[kWidth * kHeight * 3];
    if (!read_reference(argv[2], reference)) {
        fprintf(stderr, "petal_watch: cannot read %s\n", argv[2]);
        return 2;
    }
    Display *display = NULL;
    Window window = 0;
    XWindowAttributes attributes;
    if (x_open_window("petal_watch", argv[1], &display, &window, &attributes) != 0) {
        return 2;
    }
    while (now_seconds() < until) {
        RgbImage image;
        if (!x_read_rgb(display, window, 0, 0, kWidth, kHeight, &image)) {
            fputs("petal_watch: cannot read the window\n", stderr);
            return 2;
        }
        const Difference found = compare(&image, reference);
        x_free_rgb(&image);
        if (found.count >= kMinPixels) {
            const long cx = found.sumX / found.count;
            const long cy = found.sumY / found.count;
            if (cy >= top && cy <= bottom) {
                printf("%ld %ld %ld %ld %ld %ld\n", cx, cy, found.sum[0] / found.count,
                       found.sum[1] / found.count, found.sum[2] / found.count,
                       found.right - found.left + 1);
                XCloseDisplay(display);
                return 0;
            }
        }
    }
    XCloseDisplay(display);
    return 1;
}
