#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <cstring>

// The compositor's side of the headless Wayland session: its pixels as
// grim reads them, and the places sway gives windows.

// What the screen shows now, read by grim; null when grim fails.
inline QImage GrimShot() {
    QProcess grim;
    grim.start(QStringLiteral("grim"), {"-t", "ppm", "-"});
    if (!grim.waitForFinished(20000) || grim.exitCode() != 0) return QImage();
    return QImage::fromData(grim.readAllStandardOutput(), "PPM")
        .convertToFormat(QImage::Format_RGB32);
}

// A window as sway shows it.
struct SwayView {
    QString title;
    QRect place;
    bool focused = false;
    QString appId;  // the Wayland app id; empty for an X11 window
    qint64 pid = 0;
    qint64 id = 0;  // sway's, a window made anew has another
};

// The windows sway shows now.
inline QList<SwayView> SwayViews() {
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), {"-r", "-t", "get_tree"});
    if (!sway.waitForFinished(20000)) return {};
    QList<SwayView> views;
    QList<QJsonObject> nodes{QJsonDocument::fromJson(sway.readAllStandardOutput()).object()};
    while (!nodes.isEmpty()) {
        const QJsonObject node = nodes.takeLast();
        if (node.contains("pid")) {
            const QJsonObject r = node.value("rect").toObject();
            views.append({node.value("name").toString(),
                          QRect(r.value("x").toInt(), r.value("y").toInt(),
                                r.value("width").toInt(), r.value("height").toInt()),
                          node.value("focused").toBool(), node.value("app_id").toString(),
                          node.value("pid").toInteger(), node.value("id").toInteger()});
        }
        for (const char *key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(key).toArray()) nodes << child.toObject();
        }
    }
    return views;
}

// The place on the screen sway gives the window titled `title`, or an
// empty rectangle when sway shows none.
inline QRect SwayWindowRect(const QString &title) {
    for (const SwayView &view : SwayViews())
        if (view.title == title) return view.place;
    return QRect();
}

// The title of the window that has the keyboard, or empty.
inline QString SwayFocusedTitle() {
    for (const SwayView &view : SwayViews())
        if (view.focused) return view.title;
    return QString();
}

// The same colour at every pixel, the unused top byte aside.
inline bool SameColours(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const quint32 *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const quint32 *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if ((p[col] ^ q[col]) & 0xffffffu) return false;
        }
    }
    return true;
}

// True when every pixel of `image` is black.
inline bool AllBlack(const QImage &image) {
    QImage black(image.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    return SameColours(image, black);
}
