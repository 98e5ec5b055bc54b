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

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ximage.h"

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

/* What the command line asks for. */
typedef enum { kSize, kCountNonBlack, kCount, kCountOther, kBounds, kPixel, kSave } Command;

typedef struct {
    Command command;
    Colours colours;  /* count, count-other and bounds */
    const char *path; /* save */
    long area[4];     /* x, y, width, height, inside the window */
} Request;

/* Reads [x, x+w) x [y, y+h) from argv[first] on, or the whole window when
 * none is given; 0 when it is malformed or leaves the window. */
static int parse_area(int argc, char **argv, int first, const XWindowAttributes *attributes,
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

/* The request of argv[2] on; 0 for a usage error. */
static int parse_request(int argc, char **argv, const XWindowAttributes *attributes,
                         Request *request) {
    const char *command = argv[2];
    memset(request, 0, sizeof *request);
    if (strcmp(command, "size") == 0) {
        request->command = kSize;
        return argc == 3;
    }
    if (strcmp(command, "count-nonblack") == 0) {
        request->command = kCountNonBlack;
        return parse_area(argc, argv, 3, attributes, request->area);
    }
    if (strcmp(command, "count") == 0 || strcmp(command, "count-other") == 0 ||
        strcmp(command, "bounds") == 0) {
        if (strcmp(command, "count") == 0) {
            request->command = kCount;
        } else if (strcmp(command, "count-other") == 0) {
            request->command = kCountOther;
        } else {
            request->command = kBounds;
        }
        if (argc < 4) {
            return 0;
        }
        if (!parse_colours(argv[3], &request->colours)) {
            fprintf(stderr, "xshot: '%s' is not RRGGBB[,RRGGBB...]\n", argv[3]);
            return 0;
        }
        return parse_area(argc, argv, 4, attributes, request->area);
    }
    if (strcmp(command, "save") == 0 && argc >= 4) {
        request->command = kSave;
        request->path = argv[3];
        return parse_area(argc, argv, 4, attributes, request->area);
    }
    if (strcmp(command, "pixel") == 0 && argc == 5) {
        request->command = kPixel;
        request->area[2] = 1;
        request->area[3] = 1;
        return parse_int(argv[3], &request->area[0]) && parse_int(argv[4], &request->area[1]) &&
               request->area[0] >= 0 && request->area[1] >= 0 &&
               request->area[0] < attributes->width && request->area[1] < attributes->height;
    }
    return 0;
}

/* Prints "X Y BUTTONS" for the pointer relative to the window. */
static int print_pointer(Display *display, Window window) {
    Window root_return;
    Window child_return;
    int root_x;
    int root_y;
    int x;
    int y;
    unsigned int mask;
    if (!XQueryPointer(display, window, &root_return, &child_return, &root_x, &root_y, &x, &y,
                       &mask)) {
        fputs("xshot: the pointer is on another screen\n", stderr);
        return 3;
    }
    const int buttons = ((mask & Button1Mask) ? 1 : 0) | ((mask & Button3Mask) ? 2 : 0) |
                        ((mask & Button2Mask) ? 4 : 0);
    printf("%d %d %d\n", x, y, buttons);
    return 0;
}

static void print_count_nonblack(const RgbImage *image) {
    unsigned long count = 0;
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            const unsigned char *rgb = x_rgb_at(image, x, y);
            count += (rgb[0] | rgb[1] | rgb[2]) != 0;
        }
    }
    printf("%lu\n", count);
}

/* count, count-other and bounds: the pixels with (or without) the colours. */
static void print_by_colour(const Request *request, const RgbImage *image) {
    const int other = request->command == kCountOther;
    unsigned long count = 0;
    long box[4] = {-1, -1, -1, -1}; /* left, top, right, bottom */
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            if (has_colour(&request->colours, x_rgb_at(image, x, y)) == other) {
                continue;
            }
            const long wx = request->area[0] + x;
            const long wy = request->area[1] + y;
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
    if (request->command == kBounds) {
        printf("%ld %ld %ld %ld %lu\n", box[0], box[1], box[2], box[3], count);
    } else {
        printf("%lu\n", count);
    }
}

static int save_ppm(const char *path, const RgbImage *image) {
    FILE *file = fopen(path, "wb");
    if (file == NULL) {
        perror("xshot");
        return 3;
    }
    fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    fwrite(image->rgb, 3, (size_t)image->width * (size_t)image->height, file);
    if (fclose(file) != 0) {
        perror("xshot");
        return 3;
    }
    return 0;
}

/* Reads the request's area and answers it. */
static int answer(Display *display, Window window, const Request *request) {
    RgbImage image;
    if (!x_read_rgb(display, window, (int)request->area[0], (int)request->area[1],
                    (int)request->area[2], (int)request->area[3], &image)) {
        fputs("xshot: cannot read the window's pixels\n", stderr);
        return 3;
    }
    int status = 0;
    switch (request->command) {
        case kCountNonBlack:
            print_count_nonblack(&image);
            break;
        case kCount:
        case kCountOther:
        case kBounds:
            print_by_colour(request, &image);
            break;
        case kPixel: {
            const unsigned char *rgb = x_rgb_at(&image, 0, 0);
            printf("%02X%02X%02X\n", rgb[0], rgb[1], rgb[2]);
            break;
        }
        case kSave:
            status = save_ppm(request->path, &image);
            break;
        case kSize:
            break;
    }
    x_free_rgb(&image);
    return status;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        return usage();
    }
    Display *display = NULL;
    Window window = 0;
    XWindowAttributes attributes;
    const int found = x_open_window("xshot", argv[1], &display, &window, &attributes);
    if (found != 0) {
        return found == 1 ? usage() : found;
    }
    if (attributes.map_state != IsViewable) {
        fputs("xshot: the window is not viewable\n", stderr);
        return 3;
    }
    int status = 0;
    if (strcmp(argv[2], "pointer") == 0 && argc == 3) {
        status = print_pointer(display, window);
    } else if (!x_visual_is_readable(attributes.visual)) {
        fputs("xshot: unsupported visual\n", stderr);
        status = 2;
    } else {
        Request request;
        if (!parse_request(argc, argv, &attributes, &request)) {
            status = usage();
        } else if (request.command == kSize) {
            printf("%dx%d\n", attributes.width, attributes.height);
        } else {
            status = answer(display, window, &request);
        }
    }
    XCloseDisplay(display);
    return status;
}
