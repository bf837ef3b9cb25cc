#include "capture/PointerPixels.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <deque>

#include "capture/ScreenGrab.h"

namespace {

enum class Kind { Press, Release, Motion };

struct ServerEvent {
    Kind kind;
    quint32 time;
    quint32 window;    // the window the position is relative to
    QPointF onWindow;  // device pixels from that window's corner
    QPointF onRoot;    // device pixels from the desktop's corner
};

double FromFixed(qint32 value) { return value / 65536.0; }

// Keeps the positions of the pointer events the X server sends, until Qt
// has handled the events made of them.
class PointerRecorder : public QAbstractNativeEventFilter {
public:
    static PointerRecorder &Instance() {
        static PointerRecorder *recorder = [] {
            auto *made = new PointerRecorder;
            qGuiApp->installNativeEventFilter(made);
            return made;
        }();
        return *recorder;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t") return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t response = event->response_type & 0x7f;
        if (response == XCB_GE_GENERIC) {
            RecordInput(static_cast<const xcb_ge_generic_event_t *>(message));
        } else if (response == XCB_BUTTON_PRESS || response == XCB_BUTTON_RELEASE ||
                   response == XCB_MOTION_NOTIFY) {
            // The core events share their layout.
            const auto *core = static_cast<const xcb_button_press_event_t *>(message);
            Record({response == XCB_BUTTON_PRESS     ? Kind::Press
                    : response == XCB_BUTTON_RELEASE ? Kind::Release
                                                     : Kind::Motion,
                    core->time, core->event, QPointF(core->event_x, core->event_y),
                    QPointF(core->root_x, core->root_y)});
        }
        return false;
    }

    // The recorded event Qt made `event` of, and the ones before it, taken
    // out; none when it has no record.
    std::optional<ServerEvent> Take(const QMouseEvent *event, const QWidget *window) {
        const Kind kind = event->type() == QEvent::MouseMove            ? Kind::Motion
                          : event->type() == QEvent::MouseButtonRelease ? Kind::Release
                                                                        : Kind::Press;
        const QScreen *screen = window->screen();
        const qreal ratio = window->devicePixelRatioF();
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->kind != kind || it->time != quint32(event->timestamp())) continue;
            // Qt places a screen's corner at its device position and scales
            // from there.
            const QPointF origin = screen ? QPointF(screen->geometry().topLeft()) : QPointF();
            const QPointF logical = origin + (it->onRoot - origin) / ratio;
            if ((logical - event->globalPosition()).manhattanLength() > 2) continue;
            const ServerEvent found = *it;
            events_.erase(events_.begin(), it + 1);
            return found;
        }
        return std::nullopt;
    }

private:
    void RecordInput(const xcb_ge_generic_event_t *event) {
        if (!inputOpcode_) {
            const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            const xcb_query_extension_reply_t *input =
                x11 ? xcb_get_extension_data(x11->connection(), &xcb_input_id) : nullptr;
            inputOpcode_ = input && input->present ? input->major_opcode : -1;
        }
        if (event->extension != inputOpcode_) return;
        Kind kind;
        switch (event->event_type) {
            case XCB_INPUT_BUTTON_PRESS:
                kind = Kind::Press;
                break;
            case XCB_INPUT_BUTTON_RELEASE:
                kind = Kind::Release;
                break;
            case XCB_INPUT_MOTION:
                kind = Kind::Motion;
                break;
            default:
                return;
        }
        // Motion shares the button events' layout.
        const auto *input = reinterpret_cast<const xcb_input_button_press_event_t *>(event);
        Record({kind, input->time, input->event,
                QPointF(FromFixed(input->event_x), FromFixed(input->event_y)),
                QPointF(FromFixed(input->root_x), FromFixed(input->root_y))});
    }

    void Record(const ServerEvent &event) {
        // Events Qt never made a mouse event of (a pointer over another
        // window, say) must not pile up.
        if (events_.size() == 64) events_.pop_front();
        events_.push_back(event);
    }

    int inputOpcode_ = 0;
    std::deque<ServerEvent> events_;
};

}  // namespace

std::optional<QPoint> DevicePointerPosition(const QMouseEvent *event, const QWidget *window) {
    if (!qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return std::nullopt;
    const std::optional<ServerEvent> found = PointerRecorder::Instance().Take(event, window);
    if (!found) return std::nullopt;
    // Relative to some other window, the position counts from the desktop's
    // corner instead.
    const QPointF position = found->window == quint32(window->winId())
                                 ? found->onWindow
                                 : found->onRoot - QPointF(WindowCorner(window, true));
    return QPoint(qFloor(position.x()), qFloor(position.y()));
}

void KeepPointerPositions() {
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        PointerRecorder::Instance();
}
