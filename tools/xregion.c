/* Reads a region of an X window as the window tests look at it, in a few milliseconds where
 * xwd and a conversion of the whole window take a second on a busy machine.
 *   print:  a fingerprint of the region's pixels (the same picture gives the same line)
 *   accent: the first pixel, row by row, in the default theme's accent green, as "x,y" within
 *           the region; exit 1 when there is none
 * Usage: xregion print|accent WINDOW_ID X Y W H */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int x_error(Display *d, XErrorEvent *e) {
    (void)d;
    fprintf(stderr, "xregion: X error %d (the window is gone, or the region is not inside it)\n", e->error_code);
    exit(2);
}

/* A channel of a pixel as 0-255, whatever the visual's mask. */
static unsigned channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    return (unsigned)(((pixel >> shift) & mask) * 255 / mask);
}

int main(int argc, char **argv) {
    if (argc != 7 || (strcmp(argv[1], "print") != 0 && strcmp(argv[1], "accent") != 0)) {
        fprintf(stderr, "usage: xregion print|accent WINDOW_ID X Y W H\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xregion: no display\n");
        return 2;
    }
    XSetErrorHandler(x_error);
    const Window w = (Window)strtoul(argv[2], NULL, 0);
    const int x = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]), height = atoi(argv[6]);
    if (width <= 0 || height <= 0) return 2;
    XImage *img = XGetImage(d, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img) return 2;
    if (argv[1][0] == 'p') {
        uint64_t h = 1469598103934665603ull; /* FNV-1a over the pixels' colours */
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(img, col, row);
                const unsigned rgb[3] = {channel(p, img->red_mask), channel(p, img->green_mask), channel(p, img->blue_mask)};
                for (int i = 0; i < 3; ++i) h = (h ^ rgb[i]) * 1099511628211ull;
            }
        printf("%016llx\n", (unsigned long long)h);
        return 0;
    }
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(img, col, row);
            if (channel(p, img->green_mask) > 140 && channel(p, img->red_mask) < 180 && channel(p, img->blue_mask) < 80) {
                printf("%d,%d\n", col, row);
                return 0;
            }
        }
    return 1;
}
