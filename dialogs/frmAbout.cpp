/*
 * Builds and shows a fixed-size dialog whose whole content is set in its constructor. ShowAbout
 * creates one only when RaiseOpenBox returns false, then hands it to RunBox. The OK button ends
 * the dialog through accept, and WA_DeleteOnClose makes it free itself, so it must be made with
 * new and no caller may delete it.
 */
#include "dialogs/frmAbout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/Boxes.h"
#include "app/DesignSize.h"
#include "app/Forms.h"
#include "app/ProgramIcon.h"
#include "app/WindowLifetime.h"
#include "tray/KeyState.h"

namespace {

// Sizes in twips, 1440 to the logical inch: at 96 pixels an inch 15 twips make a pixel, so 5055 by
// 3255 is 337 by 217 pixels.
constexpr int DesignWidthTwips = 5055;
constexpr int DesignHeightTwips = 3255;
constexpr int ProductMarkSize = 64;

QLabel *MakeLabel(const char *name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A plain widget paints its background from the Window role, so the colour of the wanted role is
// copied into that role.
QWidget *MakeLine(const char *name, QPalette::ColorRole role, QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    line->setPalette(palette);
    return line;
}

// The etched separator: a two-pixel shadow line with a one-pixel highlight
// line on its lower half, across the whole width.
class EtchedSeparator : public QWidget {
public:
    // The highlight is created second and so stacks above the shadow; in the other order the
    // shadow would cover it.
    explicit EtchedSeparator(QWidget *parent) : QWidget(parent) {
        setFixedHeight(2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        shadow = MakeLine("Line1", QPalette::Dark, this);
        highlight = MakeLine("Line2", QPalette::Light, this);
    }
    QWidget *shadow;
    QWidget *highlight;

protected:
    // The two lines are in no layout, so they are placed here on each resize: the shadow takes
    // rows 0 and 1, the highlight covers row 1, and one dark row stays above one light row.
    void resizeEvent(QResizeEvent *event) override {
        shadow->setGeometry(0, 0, event->size().width(), 2);
        highlight->setGeometry(0, 1, event->size().width(), 1);
    }
};

}  // namespace

frmAbout::frmAbout() : QDialog(nullptr, FixedDialogFlags) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Webvane..."));
    LeaveHotKeyToBrowserWindows(this);
    setFont(DesignFont());

    // The same mark as the window and tray icons.
    pProductMark = MakeLabel("pProductMark", QString(), this);
    pProductMark->setPixmap(ProgramIcon().pixmap(QSize(ProductMarkSize, ProductMarkSize)));
    pProductMark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // 64 + 8 gives a column 72 pixels wide, and the centred mark keeps 4 pixels free on either
    // side.
    pProductMark->setFixedWidth(ProductMarkSize + 8);

    App_Name = MakeLabel("App_Name", QStringLiteral("Webvane 2.00"), this);
    QFont nameFont = App_Name->font();
    nameFont.setBold(true);
    App_Name->setFont(nameFont);
    App_Description = MakeLabel("App_Description", QString(), this);
    App_Comments1 = MakeLabel("App_Comments1", QString(), this);
    App_Comments2 = MakeLabel("App_Comments2", QString(), this);
    App_Username = MakeLabel("App_Username", QString(), this);

    auto *separator = new EtchedSeparator(this);
    // Both pointers are only views into the separator, which owns the lines as their parent.
    Line1 = separator->shadow;
    Line2 = separator->highlight;

    Warning =
        MakeLabel("Warning",
                  QStringLiteral("Warning: this program is protected by copyright law. "
                                 "Copyright \u00a9 the Webvane authors; all rights reserved."),
                  this);
    Warning->setWordWrap(true);
    Warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cbOK = new QPushButton(QStringLiteral("OK"), this);
    cbOK->setObjectName(QStringLiteral("cbOK"));
    cbOK->setDefault(true);

    // The right column has seven lines; the third and sixth stay blank.
    auto *column = new QVBoxLayout;
    // Measured after setFont, so that the blank lines match the text of the labels.
    const int lineHeight = fontMetrics().height();
    column->addWidget(App_Name);
    column->addWidget(App_Description);
    column->addSpacing(lineHeight);
    column->addWidget(App_Comments1);
    column->addWidget(App_Comments2);
    column->addSpacing(lineHeight);
    column->addWidget(App_Username);
    column->addStretch();
    // These labels have no text yet take part in the column; the minimum height keeps a full line
    // for each.
    for (QLabel *label : {App_Description, App_Comments1, App_Comments2, App_Username})
        label->setMinimumHeight(lineHeight);

    auto *top = new QHBoxLayout;
    top->addWidget(pProductMark);
    top->addLayout(column, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Warning, 1);
    bottom->addWidget(cbOK, 0, Qt::AlignTop);

    auto *outer = new QVBoxLayout(this);
    // The stretch gives spare height to the upper part, which keeps the separator and the OK row
    // at the bottom.
    outer->addLayout(top, 1);
    outer->addWidget(separator);
    outer->addLayout(bottom);

    connect(cbOK, &QPushButton::clicked, this, &frmAbout::accept);

    FixOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    WindowLifetime::instance().Track(this);
}

void ShowAbout() {
    if (RaiseOpenBox(frmAbout::staticMetaObject)) return;
    RunBox(new frmAbout);
}
