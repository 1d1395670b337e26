/* Clicks a point of an X window and prints the milliseconds until the window's picture
 * changes (or "timeout"). Press and release go out together, as a quick tap sends them.
 * The picture is read through shared memory: a plain XGetImage of the whole window takes
 * 25-35 ms under Xvfb, longer than the change it is meant to time, and keeps the server
 * from drawing meanwhile.
 * Usage: click_timer WINDOW_ID X Y [TIMEOUT_MS]   (X, Y inside the window) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    if (!XShmQueryExtension(d)) {
        fprintf(stderr, "the display shares no memory (MIT-SHM)\n");
        return 2;
    }
    ShmSegment seg_before, seg_now;
    XImage *before = shared_image(d, &at, &seg_before), *now = shared_image(d, &at, &seg_now);
    if (!before || !now) {
        fprintf(stderr, "no shared image\n");
        return 2;
    }
    const size_t size = (size_t)before->bytes_per_line * before->height;
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    /* Hover effects of the move are not the click's. */
    usleep(300 * 1000);
    if (!XShmGetImage(d, w, before, 0, 0, AllPlanes)) return 2;
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    double t0 = now_ms();
    for (;;) {
        int got = XShmGetImage(d, w, now, 0, 0, AllPlanes);
        double t = now_ms() - t0;
        if (got && memcmp(before->data, now->data, size) != 0) {
            printf("%.1f\n", t);
            break;
        }
        if (t > timeout) {
            printf("timeout\n");
            break;
        }
        usleep(1000);
    }
    XShmDetach(d, &seg_before);
    XShmDetach(d, &seg_now);
    XCloseDisplay(d);
    return 0;
}
