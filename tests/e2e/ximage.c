/* ximage: the window lookup, the X error note and the pixel reader the small
 * Xlib helpers share (see ximage.h). */
#include "ximage.h"

#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Nothing here sets it back to 0, so after one X error x_read_rgb fails for the rest of the
   process. */
int x_error_seen;

static const char *error_tool = "x";  /* the helper's name, for its X error lines */

/* Takes the place of Xlib's default handler, which would end the process; returning lets the
   failed call report to its own caller. */
static int note_x_error(Display *display, XErrorEvent *error) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "%s: X error: %s\n", error_tool, text);
    x_error_seen = 1;
    return 0;
}

int x_open_window(const char *tool, const char *text, Display **display, Window *window,
                  XWindowAttributes *attributes) {
    const int root = strcmp(text, "root") == 0;
    Window id = 0;
    if (!root) {
        char *end = NULL;
        id = (Window)strtoul(text, &end, 0);
        /* Base 0 also reads a leading 0 as octal. Empty text, trailing characters and 0, which is
           None in X, are refused before a display is opened. */
        if (end == text || *end != '\0' || id == 0) {
            return 1;
        }
    }
    *display = XOpenDisplay(NULL);
    if (*display == NULL) {
        fprintf(stderr, "%s: cannot open the display\n", tool);
        return 2;
    }
    /* Only the pointer is kept, so the tool name must stay valid as long as errors can arrive. */
    error_tool = tool;
    XSetErrorHandler(note_x_error);
    *window = root ? DefaultRootWindow(*display) : id;
    /* This call waits for the server's reply, so an error for a bad id has reached note_x_error by
       the time the flag is tested. */
    if (!XGetWindowAttributes(*display, *window, attributes) || x_error_seen) {
        fprintf(stderr, "%s: no such window\n", tool);
        return 3;
    }
    return 0;
}

/* A channel's place in a pixel value: where its mask starts and how wide it is. */
typedef struct {
    unsigned long mask;
    unsigned shift;
    unsigned bits;
} Channel;

/* Counts the zeros below the mask, then the run of ones: 0xff00 gives shift 8 and bits 8. An empty
   mask gives bits 0. */
static Channel channel_of(unsigned long mask) {
    Channel channel = {mask, 0, 0};
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        channel.shift++;
    }
    while (mask & 1ul) {
        mask >>= 1;
        channel.bits++;
    }
    return channel;
}

/* At least one bit keeps the divisor in level_of above zero; at most 16 keeps its product within
   32 bits. */
static int channel_is_readable(const Channel *channel) {
    return channel->bits > 0 && channel->bits <= 16;
}

/* The channel's field of the pixel scaled to 0..255. */
static unsigned char level_of(const Channel *channel, unsigned long pixel) {
    const unsigned long field = (pixel & channel->mask) >> channel->shift;
    const unsigned long top = (1ul << channel->bits) - 1ul;
    /* Adding half of top rounds to the nearest level: 16 in a 5-bit field gives (16 * 255 + 15) /
       31 = 132. */
    return (unsigned char)((field * 255ul + top / 2ul) / top);
}

int x_visual_is_readable(const Visual *visual) {
    const Channel red = channel_of(visual->red_mask);
    const Channel green = channel_of(visual->green_mask);
    const Channel blue = channel_of(visual->blue_mask);
    return (visual->class == TrueColor || visual->class == DirectColor) &&
           channel_is_readable(&red) &&
           channel_is_readable(&green) && channel_is_readable(&blue);
}

int x_read_rgb(Display *display, Window window, int x, int y, int width, int height,
               RgbImage *image) {
    /* Cleared first, so x_free_rgb can take the image after any failure below. */
    image->width = 0;
    image->height = 0;
    image->rgb = NULL;
    XImage *pixels = XGetImage(display, window, x, y, (unsigned)width, (unsigned)height,
                               AllPlanes, ZPixmap);
    XSync(display, False);
    if (pixels == NULL || x_error_seen) {
        if (pixels != NULL) {
            XDestroyImage(pixels);
        }
        return 0;
    }
    const Channel channels[3] = {channel_of(pixels->red_mask), channel_of(pixels->green_mask),
                                 channel_of(pixels->blue_mask)};
    for (int c = 0; c < 3; c++) {
        if (!channel_is_readable(&channels[c])) {
            XDestroyImage(pixels);
            return 0;
        }
    }
    image->rgb = malloc((size_t)pixels->width * (size_t)pixels->height * 3);
    if (image->rgb == NULL) {
        XDestroyImage(pixels);
        return 0;
    }
    image->width = pixels->width;
    image->height = pixels->height;
    /* Runs on across rows without padding, the layout x_rgb_at computes: in an image 4 wide, (1,
       2) starts at byte 27. */
    unsigned char *to = image->rgb;
    for (int row = 0; row < pixels->height; row++) {
        for (int column = 0; column < pixels->width; column++, to += 3) {
            const unsigned long pixel = XGetPixel(pixels, column, row);
            for (int c = 0; c < 3; c++) {
                to[c] = level_of(&channels[c], pixel);
            }
        }
    }
    XDestroyImage(pixels);
    return 1;
}

void x_free_rgb(RgbImage *image) {
    free(image->rgb);
    image->rgb = NULL;
    image->width = 0;
    image->height = 0;
}
