/* The floor of a full-screen capture on this machine: COUNT times one
 * XShmGetImage of the root window and one write of a bitmap file holding
 * those pixels as they came: capture_floor COUNT FILE */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/uio.h>
#include <unistd.h>

/* Stores the low byte first whatever the machine's byte order, as bitmap headers need: 0x1234
   becomes 34 12. */
static void put16(unsigned char *p, uint16_t v) {
    p[0] = v & 0xff;
    p[1] = v >> 8;
}

static void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: capture_floor COUNT FILE\n");
        return 2;
    }
    const int count = atoi(argv[1]);
    Display *display = XOpenDisplay(NULL);
    if (!display || !XShmQueryExtension(display)) return 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XShmSegmentInfo segment;
    XImage *image =
        XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                        ZPixmap, NULL, &segment, width, height);
    /* The header below promises 32 bits a pixel and the pixels are written unconverted, so another
       layout cannot be used. */
    if (!image || image->bits_per_pixel != 32) return 1;
    segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    XShmAttach(display, &segment);
    /* Marks the segment to vanish when its last user detaches, so the early returns below leave
       none behind. */
    shmctl(segment.shmid, IPC_RMID, NULL);

    /* A 32-bit top-down bitmap: file header and information header. */
    const uint32_t pixelBytes = (uint32_t)image->bytes_per_line * height;
    /* 14 bytes of file header and 40 of information header; fields left zero include the
       compression, meaning plain pixels. */
    unsigned char header[54];
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    /* The whole file's size: at 1920 by 1080 with 7680 bytes a row, 8294400 + 54 = 8294454. */
    put32(header + 2, sizeof header + pixelBytes);
    put32(header + 10, sizeof header);
    put32(header + 14, 40);
    put32(header + 18, (uint32_t)width);
    /* A negative height says the rows run from the top down, the order XShmGetImage delivers, so
       no row has to be moved. 1080 is stored as 0xFFFFFBC8. */
    put32(header + 22, (uint32_t)-height);
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, pixelBytes);

    for (int i = 0; i < count; ++i) {
        if (!XShmGetImage(display, root, image, 0, 0, AllPlanes)) return 1;
        /* Each round truncates the same file, so it ends up holding the last capture. */
        const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 1;
        /* Header and pixels go out in one call without being copied together first; a short write
           counts as failure. */
        struct iovec parts[2] = {{header, sizeof header}, {image->data, pixelBytes}};
        if (writev(fd, parts, 2) != (ssize_t)(sizeof header + pixelBytes)) return 1;
        close(fd);
    }
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
