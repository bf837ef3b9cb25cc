#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// A named set of pictures, one for each toolbar button key.
class ImageList : public QObject {
    Q_OBJECT

public:
    ImageList(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }

    void Add(const QString &key, const QPixmap &picture) { pictures_.insert(key, picture); }
    QPixmap Picture(const QString &key) const { return pictures_.value(key); }
    qsizetype Count() const { return pictures_.size(); }

private:
    QHash<QString, QPixmap> pictures_;
};
