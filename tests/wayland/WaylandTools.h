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

// The place on the screen sway gives the window titled `title`, or an
// empty rectangle when sway shows none.
inline QRect SwayWindowRect(const QString &title) {
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), {"-r", "-t", "get_tree"});
    if (!sway.waitForFinished(20000)) return QRect();
    QList<QJsonObject> nodes{QJsonDocument::fromJson(sway.readAllStandardOutput()).object()};
    while (!nodes.isEmpty()) {
        const QJsonObject node = nodes.takeLast();
        if (node.value("name").toString() == title && node.contains("pid")) {
            const QJsonObject r = node.value("rect").toObject();
            return QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                         r.value("height").toInt());
        }
        for (const char *key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(key).toArray()) nodes << child.toObject();
        }
    }
    return QRect();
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
