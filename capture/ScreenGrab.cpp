#include "capture/ScreenGrab.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace {

bool Viewable(xcb_connection_t *connection, xcb_window_t id) {
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

// A picture of `size` pixels, black unless `covered` fills it.
QImage EmptyPicture(const QSize &size, const QSize &covered) {
    QImage pixels(size, QImage::Format_RGB32);
    if (!pixels.isNull() && covered != size) pixels.fill(Qt::black);
    return pixels;
}

xcb_connection_t *XConnection() {
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// The X screen Qt connected to (the screen number of DISPLAY).
const xcb_screen_t *DisplayScreen(xcb_connection_t *connection) {
    int number = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &number)) std::free(host);
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it), --number) {
        if (number == 0) return it.data;
    }
    return nullptr;
}

// True when the root window's pixels arrive as 32-bit words 0x??RRGGBB in
// this machine's byte order, rows without padding: RGB32 but for the top
// byte.
bool HasRgb32Pixels(const xcb_setup_t *setup, const xcb_screen_t *screen) {
    const int hostOrder =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder) return false;
    if (screen->root_depth != 24 && screen->root_depth != 32) return false;
    bool words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth)
            words = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    }
    if (!words) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual) continue;
            return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                   v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    }
    return false;
}

// A shared memory segment the X server has attached, for the life of this
// object. The segment is marked for removal as soon as the server holds it,
// so the system frees it even if the program dies.
class SharedSegment {
public:
    SharedSegment(xcb_connection_t *connection, size_t bytes)
        : connection_(connection), bytes_(bytes) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return;
        void *address = shmat(id, nullptr, 0);
        if (address != reinterpret_cast<void *>(-1)) {
            address_ = address;
            segment_ = xcb_generate_id(connection);
            const xcb_void_cookie_t cookie = xcb_shm_attach_checked(connection, segment_, id, 0);
            // A server on another machine cannot reach our memory: an error.
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                std::free(error);
            } else {
                attached_ = true;
            }
        }
        shmctl(id, IPC_RMID, nullptr);
    }
    ~SharedSegment() {
        if (attached_ && !connectionGone) {
            xcb_shm_detach(connection_, segment_);
            xcb_flush(connection_);
        }
        if (address_) shmdt(address_);
    }

    // Set once the application, and with it the server connection, goes: a
    // segment freed later is only unmapped (the server lets go of it when
    // the connection closes).
    static inline bool connectionGone = false;
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    bool attached() const { return attached_; }
    xcb_connection_t *connection() const { return connection_; }
    size_t bytes() const { return bytes_; }
    xcb_shm_seg_t id() const { return segment_; }
    quint32 *words() const { return static_cast<quint32 *>(address_); }

private:
    xcb_connection_t *connection_;
    size_t bytes_;
    void *address_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    bool attached_ = false;
};

// A segment no picture holds, kept for the next read: a fresh segment costs
// the server and us a page fault on every page, a good part of a full-screen
// read. It goes when the application does (while its connection stands), or
// when a read needs a larger one.
SharedSegment *kept = nullptr;

void DropKeptSegment() {
    delete kept;
    kept = nullptr;
    SharedSegment::connectionGone = true;
}

// A segment of at least `bytes` attached on `connection`: the kept one, or a
// new one. Null when the server cannot attach one.
SharedSegment *TakeSegment(xcb_connection_t *connection, size_t bytes) {
    static const bool registered = (qAddPostRoutine(DropKeptSegment), true);
    Q_UNUSED(registered);
    SharedSegment *segment = kept;
    kept = nullptr;
    if (segment && (segment->connection() != connection || segment->bytes() < bytes)) {
        delete segment;
        segment = nullptr;
    }
    if (!segment) segment = new SharedSegment(connection, bytes);
    if (segment->attached()) return segment;
    delete segment;
    return nullptr;
}

// Gives a segment back once nothing reads it any more; the larger of two
// is kept.
void ReturnSegment(SharedSegment *segment) {
    if (SharedSegment::connectionGone || (kept && kept->bytes() >= segment->bytes())) {
        delete segment;
        return;
    }
    delete kept;
    kept = segment;
}

void ReturnSegmentOfImage(void *segment) { ReturnSegment(static_cast<SharedSegment *>(segment)); }

// The root of the X screen the program is on, when its pixels can be read
// as RGB32.
const xcb_screen_t *ReadableRoot(xcb_connection_t *connection) {
    const xcb_screen_t *root = DisplayScreen(connection);
    return root && HasRgb32Pixels(xcb_get_setup(connection), root) ? root : nullptr;
}

// Copies `rows` of `width` pixels read at `part` of the desktop into a
// picture of `wanted`, black around them; the top byte is padding on a
// 24-bit screen, and RGB32 wants it opaque.
QImage PlacePixels(const quint32 *rows, const QRect &part, const QRect &wanted) {
    QImage picture = EmptyPicture(wanted.size(), part.size());
    if (picture.isNull()) return picture;
    const QPoint offset = part.topLeft() - wanted.topLeft();
    for (int y = 0; y < part.height(); ++y) {
        const quint32 *from = rows + size_t(y) * part.width();
        auto *to = reinterpret_cast<quint32 *>(picture.scanLine(offset.y() + y)) + offset.x();
        for (int x = 0; x < part.width(); ++x) to[x] = from[x] | 0xff000000u;
    }
    return picture;
}

}  // namespace

QRect DesktopRect() {
    xcb_connection_t *connection = XConnection();
    const xcb_screen_t *root = connection ? DisplayScreen(connection) : nullptr;
    return root ? QRect(0, 0, root->width_in_pixels, root->height_in_pixels) : QRect();
}

QImage GrabThroughSharedMemory(const QRect &rect) {
    xcb_connection_t *connection = XConnection();
    if (!connection || rect.isEmpty()) return QImage();
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) return QImage();
    const xcb_screen_t *root = ReadableRoot(connection);
    if (!root) return QImage();

    const QRect onScreen = rect & QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    if (onScreen.isEmpty()) return EmptyPicture(rect.size(), QSize());

    const int width = onScreen.width(), height = onScreen.height();
    const size_t words = size_t(width) * height;
    SharedSegment *segment = TakeSegment(connection, words * 4);
    if (!segment) return QImage();
    const xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image(connection, root->root, onScreen.x(), onScreen.y(), width, height, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0);
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(connection, cookie, &error);
    std::free(error);
    if (!reply) {
        ReturnSegment(segment);
        return QImage();
    }
    std::free(reply);

    quint32 *pixels = segment->words();
    // A rectangle wholly on the screen is the segment itself: the picture
    // holds it until its last copy goes, and no pixel is copied.
    if (onScreen == rect) {
        for (size_t i = 0; i < words; ++i) pixels[i] |= 0xff000000u;
        return QImage(reinterpret_cast<uchar *>(pixels), width, height, qsizetype(width) * 4,
                      QImage::Format_RGB32, &ReturnSegmentOfImage, segment);
    }
    QImage picture = PlacePixels(pixels, onScreen, rect);
    ReturnSegment(segment);
    return picture;
}

QImage GrabThroughGetImage(const QRect &rect) {
    xcb_connection_t *connection = XConnection();
    const xcb_screen_t *root = connection ? ReadableRoot(connection) : nullptr;
    if (!root || rect.isEmpty()) return QImage();
    const QRect onScreen = rect & QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    if (onScreen.isEmpty()) return EmptyPicture(rect.size(), QSize());
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, onScreen.x(), onScreen.y(),
                      onScreen.width(), onScreen.height(), ~0u);
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, &error);
    std::free(error);
    if (!reply) return QImage();
    QImage picture;
    if (xcb_get_image_data_length(reply) >= onScreen.width() * onScreen.height() * 4) {
        picture = PlacePixels(reinterpret_cast<const quint32 *>(xcb_get_image_data(reply)),
                              onScreen, rect);
    }
    std::free(reply);
    return picture;
}

QImage GrabDesktopPixels(const QRect &rect) {
    QImage pixels = GrabThroughSharedMemory(rect);
    if (pixels.isNull()) pixels = GrabThroughGetImage(rect);
    return pixels;
}

QPoint WindowCorner(const QWidget *window, bool clientArea) {
    xcb_connection_t *connection = XConnection();
    const xcb_screen_t *root = connection ? DisplayScreen(connection) : nullptr;
    if (!root || !window->windowHandle()) return QPoint();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_translate_coordinates_reply_t *inner = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root->root, 0, 0), nullptr);
    if (!inner) return QPoint();
    QPoint corner(inner->dst_x, inner->dst_y);
    std::free(inner);
    if (clientArea) return corner;
    // The window manager puts the frame's thickness on the window: left,
    // right, top, bottom.
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!atom) return corner;
    xcb_get_property_reply_t *extents = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::free(atom);
    if (!extents) return corner;
    if (extents->format == 32 && xcb_get_property_value_length(extents) >= 16) {
        const auto *sides = static_cast<const quint32 *>(xcb_get_property_value(extents));
        // A frame thicker than the desktop is no frame.
        const QRect desktop(0, 0, root->width_in_pixels, root->height_in_pixels);
        if (sides[0] < quint32(desktop.width()) && sides[2] < quint32(desktop.height()))
            corner -= QPoint(int(sides[0]), int(sides[2]));
    }
    std::free(extents);
    return corner;
}

void WaitUntilOffScreen(const QWidget *window, int timeoutMs) {
    xcb_connection_t *connection = XConnection();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!connection || !id) return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
        if (!tree) return;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        // Viewable: mapped, and so is every window around it.
        if (!Viewable(connection, id) && (parent == root || !Viewable(connection, parent))) return;
        QThread::msleep(2);
    }
}
