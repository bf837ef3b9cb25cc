#pragma once

#include <QStyledItemDelegate>

// Shows each item of a list cut to its first MaxShownChars characters and an
// ellipsis: a history entry of megabytes would take the list a minute and
// gigabytes of memory to lay out. The item keeps its whole text.
class ShortTextDelegate : public QStyledItemDelegate {
public:
    static constexpr qsizetype MaxShownChars = 1000;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QString Shortened(const QString &text);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
