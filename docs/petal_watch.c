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
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

static int channel_of(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        shift++;
    }
    return (int)((pixel >> shift) & mask);
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fputs("usage: petal_watch WINDOW REFERENCE.ppm TOP BOTTOM SECONDS\n", stderr);
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const int top = atoi(argv[3]);
    const int bottom = atoi(argv[4]);
    const double until = now_seconds() + atof(argv[5]);
    static unsigned char reference[kWidth * kHeight * 3];
    if (!read_reference(argv[2], reference)) {
        fprintf(stderr, "petal_watch: cannot read %s\n", argv[2]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fputs("petal_watch: no display\n", stderr);
        return 2;
    }
    while (now_seconds() < until) {
        XImage *image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == NULL) {
            fputs("petal_watch: cannot read the window\n", stderr);
            return 2;
        }
        long count = 0;
        long left = kWidth;
        long right = -1;
        long sumX = 0;
        long sumY = 0;
        long sum[3] = {0, 0, 0};
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const int rgb[3] = {channel_of(pixel, image->red_mask),
                                    channel_of(pixel, image->green_mask),
                                    channel_of(pixel, image->blue_mask)};
                const unsigned char *was = reference + ((size_t)y * kWidth + (size_t)x) * 3;
                int differs = 0;
                for (int c = 0; c < 3; c++) {
                    differs |= abs(rgb[c] - was[c]) > kChannelSlack;
                }
                if (differs) {
                    count++;
                    left = x < left ? x : left;
                    right = x > right ? x : right;
                    sumX += x;
                    sumY += y;
                    for (int c = 0; c < 3; c++) {
                        sum[c] += rgb[c];
                    }
                }
            }
        }
        XDestroyImage(image);
        if (count >= kMinPixels) {
            const long cx = sumX / count;
            const long cy = sumY / count;
            if (cy >= top && cy <= bottom) {
                printf("%ld %ld %ld %ld %ld %ld\n", cx, cy, sum[0] / count, sum[1] / count,
                       sum[2] / count, right - left + 1);
                XCloseDisplay(display);
                return 0;
            }
        }
    }
    XCloseDisplay(display);
    return 1;
}
