/*
 * Cuts the text in the style option after the base class has filled it from the model, so the
 * model's data stays whole.
 */
#include "browser/ShortTextDelegate.h"

QString ShortTextDelegate::Shortened(const QString &text) {
    if (text.size() <= MaxShownChars) return text;
    return text.left(MaxShownChars) + QChar(0x2026);
}

void ShortTextDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = Shortened(option->text);
}
