/* Starts a program and times, from just before its start, the first of its
 * windows mapped on the screen (a top-level window at least 200 pixels wide,
 * so a tray icon does not count), the first pixels the program draws into
 * such a window once it is mapped (its first frame as a person sees it: the
 * window manager's frame around it does not count), and the first window
 * title that contains TITLE: startwatch OUT TITLE COMMAND [ARG ...]
 * Writes to OUT "pid N", then "mapped_ms T", "painted_ms T" and "title_ms T"
 * as they happen, and stays until the program ends, with the program's exit
 * status. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static struct timespec start;

static double elapsed_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

/* The value of WINDOW's property NAME of TYPE, up to LENGTH 32-bit units,
 * for XFree, with its item count and format; NULL without one. */
static unsigned char *property(Display *display, Window window, const char *name, Atom type,
                               long length, unsigned long *count, int *format) {
    Atom actual;
    unsigned long after;
    unsigned char *value = NULL;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False,
                           type, &actual, format, count, &after, &value) != Success)
        return NULL;
    return value;
}

static int title_matches(Display *display, Window window, const char *wanted) {
    unsigned long count;
    int format;
    unsigned char *value =
        property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 1024,
                 &count, &format);
    const int found = value && strstr((const char *)value, wanted) != NULL;
    if (value) XFree(value);
    return found;
}

/* Whether WINDOW is the program's own (its _NET_WM_PID), not the window
 * manager's frame around it, and at least 200 pixels wide. */
static int program_window(Display *display, Window window, pid_t pid) {
    unsigned long count;
    int format;
    unsigned char *value =
        property(display, window, "_NET_WM_PID", XA_CARDINAL, 1, &count, &format);
    const int own = value && count == 1 && format == 32 && (pid_t) * (unsigned long *)value == pid;
    if (value) XFree(value);
    XWindowAttributes attributes;
    return own && XGetWindowAttributes(display, window, &attributes) && attributes.width >= 200;
}

static int ignore_errors(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: startwatch OUT TITLE COMMAND [ARG ...]\n");
        return 2;
    }
    FILE *out = fopen(argv[1], "w");
    const char *wanted = argv[2];
    Display *display = XOpenDisplay(NULL);
    if (!out || !display) {
        fprintf(stderr, "startwatch: cannot open %s or the display\n", argv[1]);
        return 2;
    }
    /* Windows may go away between an event and a look at them. */
    XSetErrorHandler(ignore_errors);
    int damageEvent, damageError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "startwatch: the display has no DAMAGE extension\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    fprintf(out, "pid %d\n", (int)pid);
    fflush(out);

    int mapped = 0, painted = 0, titled = 0;
    struct pollfd x = {ConnectionNumber(display), POLLIN, 0};
    while (!(mapped && painted && titled) && elapsed_ms() < 60000) {
        if (!XPending(display)) {
            poll(&x, 1, 100);
            if (waitpid(pid, NULL, WNOHANG) == pid) return 1;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            /* Watch each new top-level window for its map and its title. */
            XSelectInput(display, event.xcreatewindow.window,
                         StructureNotifyMask | PropertyChangeMask);
            /* And for what is drawn into it: one report, at the first. */
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == damageEvent + XDamageNotify) {
            const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
            if (mapped && !painted && program_window(display, damage->drawable, pid)) {
                painted = 1;
                fprintf(out, "painted_ms %.1f\n", elapsed_ms());
                fflush(out);
            }
        } else if (event.type == MapNotify && !mapped) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
                attributes.width >= 200) {
                mapped = 1;
                fprintf(out, "mapped_ms %.1f\n", elapsed_ms());
                fflush(out);
            }
            if (!titled && title_matches(display, event.xmap.window, wanted)) {
                titled = 1;
                fprintf(out, "title_ms %.1f\n", elapsed_ms());
                fflush(out);
            }
        } else if (event.type == PropertyNotify && !titled &&
                   title_matches(display, event.xproperty.window, wanted)) {
            titled = 1;
            fprintf(out, "title_ms %.1f\n", elapsed_ms());
            fflush(out);
        }
    }
    XCloseDisplay(display);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
