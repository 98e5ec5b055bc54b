/* ximage: what the small Xlib helpers share: finding the window a script
 * names, noting X errors instead of dying of them, and reading a window's
 * pixels back from the X server as 8-bit red, green and blue. Used by xshot
 * and xclose here and by docs/petal_watch.c.
 *
 * Pixels are read through the visual's colour masks. On a 24-bit Xvfb SDL
 * puts the game's window on a DirectColor visual and stores a linear colour
 * map for it, so there too each field of a pixel is its colour's level.
 */
#ifndef SOLMETO_XIMAGE_H
#define SOLMETO_XIMAGE_H

#include <X11/Xlib.h>

/* Set once any X error has arrived since the display was opened. */
extern int x_error_seen;

/* Opens the display and finds WINDOW: a window id (decimal or 0x hex), or
 * "root" for the root window. The X errors that follow are noted in
 * x_error_seen and printed as "TOOL: X error: ...". Returns what the helpers
 * exit with: 0 found, with display, window and attributes filled in; 1 WINDOW
 * is no window id (nothing printed, the caller prints its usage); 2 no
 * display; 3 no such window. */
int x_open_window(const char *tool, const char *text, Display **display, Window *window,
                  XWindowAttributes *attributes);

/* true for a visual whose pixels x_read_rgb can turn into colours. */
int x_visual_is_readable(const Visual *visual);

/* Pixels of a window as red, green, blue triples, row by row from the top. */
typedef struct {
    int width;
    int height;
    unsigned char *rgb; /* width * height * 3 bytes */
} RgbImage;

/* Reads [x, x+width) x [y, y+height) of the window into image; 0 when the
 * server cannot give it (the area leaves the window, the window is not
 * shown) or its pixels are of no readable visual. */
int x_read_rgb(Display *display, Window window, int x, int y, int width, int height,
               RgbImage *image);

/* The colour at (x, y) of the image. */
static inline const unsigned char *x_rgb_at(const RgbImage *image, int x, int y) {
    return image->rgb + ((size_t)y * (size_t)image->width + (size_t)x) * 3;
}

void x_free_rgb(RgbImage *image);

#endif
