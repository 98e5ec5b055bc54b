/* xshot: reads a window's pixels back from the X server and prints facts a
 * shell script can check.
 *
 *   xshot WINDOW size                          prints "WIDTHxHEIGHT"
 *   xshot WINDOW count-nonblack [X Y W H]      prints how many pixels are not 000000
 *   xshot WINDOW count COLOURS [X Y W H]       prints how many pixels have one of
 *                                              COLOURS: RRGGBB[,RRGGBB...]
 *   xshot WINDOW count-other COLOURS [X Y W H] prints how many pixels have none of them
 *   xshot WINDOW bounds COLOURS [X Y W H]      prints "LEFT TOP RIGHT BOTTOM COUNT":
 *                                              the smallest box (inclusive) holding
 *                                              every pixel of COLOURS, and how many
 *                                              there are; "-1 -1 -1 -1 0" for none
 *   xshot WINDOW pixel X Y                     prints the pixel as "RRGGBB"
 *   xshot WINDOW save FILE.ppm [X Y W H]       writes a binary PPM to look at
 *   xshot WINDOW pointer                       prints "X Y BUTTONS": the pointer
 *                                              relative to the window and the
 *                                              buttons held (1 left, 2 right, 4 middle)
 *
 * WINDOW is a window id (decimal or 0x hex) or "root". Coordinates are
 * relative to the window. Exit status: 0 done, 1 usage, 2 no display or
 * unsupported visual, 3 the window could not be read.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int x_error_seen;

static int on_x_error(Display *display, XErrorEvent *error) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "xshot: X error: %s\n", text);
    x_error_seen = 1;
    return 0;
}

static int usage(void) {
    fputs("usage: xshot WINDOW size | count-nonblack [X Y W H] | count COLOURS [X Y W H] | "
          "count-other COLOURS [X Y W H] | bounds COLOURS [X Y W H] | pixel X Y | "
          "save FILE.ppm [X Y W H] | pointer\n"
          "       COLOURS is RRGGBB[,RRGGBB...]\n",
          stderr);
    return 1;
}

static int parse_int(const char *text, long *value) {
    char *end = NULL;
    *value = strtol(text, &end, 0);
    return end != text && *end == '\0';
}

enum { kMaxColours = 16 };

/* A list of RRGGBB colours separated by commas. */
typedef struct {
    unsigned long rgb[kMaxColours];
    int count;
} Colours;

static int parse_colours(const char *text, Colours *colours) {
    colours->count = 0;
    for (;;) {
        char digits[7];
        int length = 0;
        while (text[length] != '\0' && text[length] != ',') {
            length++;
        }
        if (length != 6 || colours->count == kMaxColours) {
            return 0;
        }
        for (int i = 0; i < 6; i++) {
            if (!isxdigit((unsigned char)text[i])) {
                return 0;
            }
            digits[i] = text[i];
        }
        digits[6] = '\0';
        colours->rgb[colours->count] = strtoul(digits, NULL, 16);
        colours->count++;
        if (text[6] == '\0') {
            return 1;
        }
        text += 7;
    }
}

static int has_colour(const Colours *colours, const unsigned char rgb[3]) {
    const unsigned long value =
        ((unsigned long)rgb[0] << 16) | ((unsigned long)rgb[1] << 8) | rgb[2];
    for (int i = 0; i < colours->count; i++) {
        if (colours->rgb[i] == value) {
            return 1;
        }
    }
    return 0;
}

static unsigned shift_of(unsigned long mask) {
    unsigned shift = 0;
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

static unsigned bits_of(unsigned long mask) {
    unsigned bits = 0;
    mask >>= shift_of(mask);
    while (mask & 1ul) {
        mask >>= 1;
        bits++;
    }
    return bits;
}

/* Turns pixel values into 8-bit red, green and blue. TrueColor is read from
 * the masks; DirectColor goes through the window's colour map, one ramp per
 * channel. */
typedef struct {
    unsigned long mask[3];
    unsigned shift[3];
    unsigned bits[3];
    unsigned char *ramp[3]; /* DirectColor only */
} Converter;

static int make_converter(Display *display, const XWindowAttributes *attributes,
                          Converter *converter) {
    const Visual *visual = attributes->visual;
    memset(converter, 0, sizeof *converter);
    converter->mask[0] = visual->red_mask;
    converter->mask[1] = visual->green_mask;
    converter->mask[2] = visual->blue_mask;
    for (int c = 0; c < 3; c++) {
        converter->shift[c] = shift_of(converter->mask[c]);
        converter->bits[c] = bits_of(converter->mask[c]);
        if (converter->bits[c] == 0 || converter->bits[c] > 16) {
            return 0;
        }
    }
    if (visual->class == TrueColor) {
        return 1;
    }
    if (visual->class != DirectColor || attributes->colormap == None) {
        return 0;
    }
    for (int c = 0; c < 3; c++) {
        const unsigned count = 1u << converter->bits[c];
        XColor *colours = calloc(count, sizeof *colours);
        converter->ramp[c] = malloc(count);
        if (colours == NULL || converter->ramp[c] == NULL) {
            free(colours);
            return 0;
        }
        for (unsigned i = 0; i < count; i++) {
            colours[i].pixel = (unsigned long)i << converter->shift[c];
        }
        XQueryColors(display, attributes->colormap, colours, (int)count);
        for (unsigned i = 0; i < count; i++) {
            const unsigned short level =
                c == 0 ? colours[i].red : (c == 1 ? colours[i].green : colours[i].blue);
            converter->ramp[c][i] = (unsigned char)(level >> 8);
        }
        free(colours);
    }
    return 1;
}

static void to_rgb(const Converter *converter, unsigned long pixel, unsigned char rgb[3]) {
    for (int c = 0; c < 3; c++) {
        const unsigned long field = (pixel & converter->mask[c]) >> converter->shift[c];
        if (converter->ramp[c] != NULL) {
            rgb[c] = converter->ramp[c][field];
        } else {
            const unsigned long top = (1ul << converter->bits[c]) - 1ul;
            rgb[c] = (unsigned char)((field * 255ul + top / 2ul) / top);
        }
    }
}

/* Reads [x, x+w) x [y, y+h) of the window, clipped to it. */
static int read_area(int argc, char **argv, int first, const XWindowAttributes *attributes,
                     long area[4]) {
    area[0] = 0;
    area[1] = 0;
    area[2] = attributes->width;
    area[3] = attributes->height;
    if (argc == first) {
        return 1;
    }
    if (argc != first + 4) {
        return 0;
    }
    for (int i = 0; i < 4; i++) {
        if (!parse_int(argv[first + i], &area[i])) {
            return 0;
        }
    }
    if (area[0] < 0 || area[1] < 0 || area[2] <= 0 || area[3] <= 0 ||
        area[0] + area[2] > attributes->width || area[1] + area[3] > attributes->height) {
        fprintf(stderr, "xshot: area outside the %dx%d window\n", attributes->width,
                attributes->height);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        return usage();
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fputs("xshot: cannot open the display\n", stderr);
        return 2;
    }
    XSetErrorHandler(on_x_error);

    Window window;
    if (strcmp(argv[1], "root") == 0) {
        window = DefaultRootWindow(display);
    } else {
        char *end = NULL;
        window = (Window)strtoul(argv[1], &end, 0);
        if (end == argv[1] || *end != '\0' || window == 0) {
            return usage();
        }
    }

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || x_error_seen) {
        fputs("xshot: no such window\n", stderr);
        return 3;
    }
    if (attributes.map_state != IsViewable) {
        fputs("xshot: the window is not viewable\n", stderr);
        return 3;
    }
    if (strcmp(argv[2], "pointer") == 0 && argc == 3) {
        Window root_return;
        Window child_return;
        int root_x;
        int root_y;
        int x;
        int y;
        unsigned int mask;
        if (!XQueryPointer(display, window, &root_return, &child_return, &root_x, &root_y, &x,
                           &y, &mask)) {
            fputs("xshot: the pointer is on another screen\n", stderr);
            return 3;
        }
        const int buttons = ((mask & Button1Mask) ? 1 : 0) | ((mask & Button3Mask) ? 2 : 0) |
                            ((mask & Button2Mask) ? 4 : 0);
        printf("%d %d %d\n", x, y, buttons);
        XCloseDisplay(display);
        return 0;
    }

    Converter converter;
    if (!make_converter(display, &attributes, &converter)) {
        fputs("xshot: unsupported visual\n", stderr);
        return 2;
    }

    const char *command = argv[2];
    const int by_colour = strcmp(command, "count") == 0 || strcmp(command, "count-other") == 0 ||
                          strcmp(command, "bounds") == 0;
    Colours colours = {{0}, 0};
    long area[4];
    int area_first;
    if (strcmp(command, "size") == 0 && argc == 3) {
        printf("%dx%d\n", attributes.width, attributes.height);
        return 0;
    } else if (strcmp(command, "count-nonblack") == 0) {
        area_first = 3;
    } else if (by_colour && argc >= 4) {
        if (!parse_colours(argv[3], &colours)) {
            fprintf(stderr, "xshot: '%s' is not RRGGBB[,RRGGBB...]\n", argv[3]);
            return usage();
        }
        area_first = 4;
    } else if (strcmp(command, "save") == 0 && argc >= 4) {
        area_first = 4;
    } else if (strcmp(command, "pixel") == 0 && argc == 5) {
        if (!parse_int(argv[3], &area[0]) || !parse_int(argv[4], &area[1]) || area[0] < 0 ||
            area[1] < 0 || area[0] >= attributes.width || area[1] >= attributes.height) {
            return usage();
        }
        area[2] = 1;
        area[3] = 1;
        area_first = -1;
    } else {
        return usage();
    }
    if (area_first >= 0 && !read_area(argc, argv, area_first, &attributes, area)) {
        return usage();
    }

    XImage *image = XGetImage(display, window, (int)area[0], (int)area[1], (unsigned)area[2],
                              (unsigned)area[3], AllPlanes, ZPixmap);
    XSync(display, False);
    if (image == NULL || x_error_seen) {
        fputs("xshot: cannot read the window's pixels\n", stderr);
        return 3;
    }

    int status = 0;
    if (strcmp(command, "count-nonblack") == 0) {
        unsigned long count = 0;
        for (int y = 0; y < image->height; y++) {
            for (int x = 0; x < image->width; x++) {
                unsigned char rgb[3];
                to_rgb(&converter, XGetPixel(image, x, y), rgb);
                count += (rgb[0] | rgb[1] | rgb[2]) != 0;
            }
        }
        printf("%lu\n", count);
    } else if (by_colour) {
        const int other = strcmp(command, "count-other") == 0;
        unsigned long count = 0;
        long box[4] = {-1, -1, -1, -1}; /* left, top, right, bottom */
        for (int y = 0; y < image->height; y++) {
            for (int x = 0; x < image->width; x++) {
                unsigned char rgb[3];
                to_rgb(&converter, XGetPixel(image, x, y), rgb);
                if (has_colour(&colours, rgb) == other) {
                    continue;
                }
                const long wx = area[0] + x;
                const long wy = area[1] + y;
                if (count == 0) {
                    box[0] = box[2] = wx;
                    box[1] = box[3] = wy;
                } else {
                    box[0] = wx < box[0] ? wx : box[0];
                    box[2] = wx > box[2] ? wx : box[2];
                    box[3] = wy; /* rows come top to bottom */
                }
                count++;
            }
        }
        if (strcmp(command, "bounds") == 0) {
            printf("%ld %ld %ld %ld %lu\n", box[0], box[1], box[2], box[3], count);
        } else {
            printf("%lu\n", count);
        }
    } else if (strcmp(command, "pixel") == 0) {
        unsigned char rgb[3];
        to_rgb(&converter, XGetPixel(image, 0, 0), rgb);
        printf("%02X%02X%02X\n", rgb[0], rgb[1], rgb[2]);
    } else {
        FILE *file = fopen(argv[3], "wb");
        if (file == NULL) {
            perror("xshot");
            status = 3;
        } else {
            fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
            for (int y = 0; y < image->height; y++) {
                for (int x = 0; x < image->width; x++) {
                    unsigned char rgb[3];
                    to_rgb(&converter, XGetPixel(image, x, y), rgb);
                    fwrite(rgb, 1, 3, file);
                }
            }
            if (fclose(file) != 0) {
                perror("xshot");
                status = 3;
            }
        }
    }
    XDestroyImage(image);
    for (int c = 0; c < 3; c++) {
        free(converter.ramp[c]);
    }
    XCloseDisplay(display);
    return status;
}
