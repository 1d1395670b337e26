/* Clicks a point of an X window and prints the milliseconds until the window's picture
 * changes (or "timeout"). Press and release go out together, as a quick tap sends them.
 * Usage: click_timer WINDOW_ID X Y [TIMEOUT_MS]   (X, Y inside the window) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* From libXtst; its development header is not needed for two calls. */
extern int XTestFakeButtonEvent(Display *display, unsigned int button, Bool is_press, unsigned long delay);

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int same(XImage *a, XImage *b) {
    if (a->height != b->height || a->bytes_per_line != b->bytes_per_line) return 0;
    return memcmp(a->data, b->data, (size_t)a->bytes_per_line * a->height) == 0;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: click_timer WINDOW_ID X Y [TIMEOUT_MS]\n");
        return 2;
    }
    Window w = (Window)strtoul(argv[1], NULL, 0);
    int x = atoi(argv[2]), y = atoi(argv[3]);
    double timeout = argc > 4 ? atof(argv[4]) : 3000.0;
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    XWindowAttributes at;
    if (!XGetWindowAttributes(d, w, &at)) return 2;
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    /* Hover effects of the move are not the click's. */
    usleep(300 * 1000);
    XImage *before = XGetImage(d, w, 0, 0, at.width, at.height, AllPlanes, ZPixmap);
    if (!before) return 2;
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    double t0 = now_ms();
    for (;;) {
        XImage *img = XGetImage(d, w, 0, 0, at.width, at.height, AllPlanes, ZPixmap);
        double t = now_ms() - t0;
        int changed = img && !same(before, img);
        if (img) XDestroyImage(img);
        if (changed) {
            printf("%.1f\n", t);
            break;
        }
        if (t > timeout) {
            printf("timeout\n");
            break;
        }
        usleep(1000);
    }
    XDestroyImage(before);
    XCloseDisplay(d);
    return 0;
}
