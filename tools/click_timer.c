/* Clicks a point of an X window and prints the milliseconds until the window's picture
 * changes in the region where the click's effect shows (or "timeout"), then until its first
 * change anywhere (often the pressed look of the control a frame earlier). Press and release
 * go out together, as a quick tap sends them.
 * The picture is read through shared memory: a plain XGetImage of the whole window takes
 * 25-35 ms under Xvfb, longer than the change it is meant to time, and keeps the server
 * from drawing meanwhile.
 * Usage: click_timer WINDOW_ID X Y [TIMEOUT_MS [RX RY RW RH]]   (all inside the window) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

/* From libXtst and libXext; their development headers are not needed for these few calls. */
extern int XTestFakeButtonEvent(Display *display, unsigned int button, Bool is_press, unsigned long delay);
typedef struct {
    unsigned long shmseg;
    int shmid;
    char *shmaddr;
    Bool readOnly;
} ShmSegment;
extern Bool XShmQueryExtension(Display *display);
extern XImage *XShmCreateImage(Display *display, Visual *visual, unsigned int depth, int format, char *data,
                               ShmSegment *shminfo, unsigned int width, unsigned int height);
extern Bool XShmAttach(Display *display, ShmSegment *shminfo);
extern Bool XShmDetach(Display *display, ShmSegment *shminfo);
extern Bool XShmGetImage(Display *display, Drawable d, XImage *image, int x, int y, unsigned long plane_mask);
/* libXdamage: one event whenever the window's picture was drawn into since the last Subtract. */
extern Bool XDamageQueryExtension(Display *display, int *event_base, int *error_base);
extern XID XDamageCreate(Display *display, Drawable d, int level);
extern void XDamageSubtract(Display *display, XID damage, XID repair, XID parts);
#define DAMAGE_REPORT_NON_EMPTY 3
#define DAMAGE_NOTIFY 0

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* A window-sized image in a shared segment; NULL when the server cannot share memory. */
static XImage *shared_image(Display *d, XWindowAttributes *at, ShmSegment *seg) {
    XImage *img = XShmCreateImage(d, at->visual, at->depth, ZPixmap, NULL, seg, at->width, at->height);
    if (!img) return NULL;
    seg->shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * img->height, IPC_CREAT | 0600);
    if (seg->shmid < 0) return NULL;
    seg->shmaddr = img->data = shmat(seg->shmid, NULL, 0);
    seg->readOnly = False;
    int ok = seg->shmaddr != (char *)-1 && XShmAttach(d, seg);
    XSync(d, False);
    /* Gone once both sides let go of it, whatever happens to this process. */
    shmctl(seg->shmid, IPC_RMID, NULL);
    return ok ? img : NULL;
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
    int damage_event = 0, damage_error = 0;
    if (!XShmQueryExtension(d) || !XDamageQueryExtension(d, &damage_event, &damage_error)) {
        fprintf(stderr, "the display lacks MIT-SHM or DAMAGE\n");
        return 2;
    }
    /* Where the effect shows (the whole window unless given), clipped to the window. */
    int rx = 0, ry = 0, rw = at.width, rh = at.height;
    if (argc > 8) {
        rx = atoi(argv[5]), ry = atoi(argv[6]), rw = atoi(argv[7]), rh = atoi(argv[8]);
        if (rx < 0 || ry < 0 || rw <= 0 || rh <= 0 || rx + rw > at.width || ry + rh > at.height) {
            fprintf(stderr, "the region is not inside the window\n");
            return 2;
        }
    }
    ShmSegment seg_before, seg_now;
    XImage *before = shared_image(d, &at, &seg_before), *now = shared_image(d, &at, &seg_now);
    if (!before || !now) {
        fprintf(stderr, "no shared image\n");
        return 2;
    }
    const size_t size = (size_t)before->bytes_per_line * before->height;
    const int bpp = before->bits_per_pixel / 8;
    const XID damage = XDamageCreate(d, w, DAMAGE_REPORT_NON_EMPTY);
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    /* Hover effects of the move are not the click's: the picture before is taken once the
     * window has drawn nothing for 300 ms (a busy machine draws the hover late), 10 s at most. */
    for (double start = now_ms(), quiet_from = start; now_ms() - quiet_from < 300.0 && now_ms() - start < 10000.0;) {
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 50);
        int drawn = 0;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_event + DAMAGE_NOTIFY) drawn = 1;
        }
        if (drawn) {
            XDamageSubtract(d, damage, None, None);
            quiet_from = now_ms();
        }
    }
    if (!XShmGetImage(d, w, before, 0, 0, AllPlanes)) return 2;
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    const double t0 = now_ms();
    double first = -1.0;
    /* The picture is read only when the server reports drawing into the window, so the
     * timer asks nothing of the server while the program works. */
    for (;;) {
        double t = now_ms() - t0;
        if (t > timeout) {
            printf("timeout\n");
            break;
        }
        int drawn = 0;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_event + DAMAGE_NOTIFY) drawn = 1;
        }
        if (!drawn) {
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, (int)(timeout - t) + 1);
            continue;
        }
        t = now_ms() - t0;
        XDamageSubtract(d, damage, None, None);
        if (!XShmGetImage(d, w, now, 0, 0, AllPlanes) || memcmp(before->data, now->data, size) == 0) continue;
        if (first < 0) first = t;
        int in_region = 0;
        for (int row = ry; row < ry + rh && !in_region; ++row) {
            size_t at_row = (size_t)row * before->bytes_per_line + (size_t)rx * bpp;
            in_region = memcmp(before->data + at_row, now->data + at_row, (size_t)rw * bpp) != 0;
        }
        if (in_region) {
            printf("%.1f %.1f\n", t, first);
            break;
        }
    }
    XShmDetach(d, &seg_before);
    XShmDetach(d, &seg_now);
    XCloseDisplay(d);
    return 0;
}
