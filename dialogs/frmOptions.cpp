/*
 * Lets the user edit the settings held in App() through a tabbed dialog. The constructor builds
 * the widgets in a default state, Load copies the settings into them, and ApplyClick copies them
 * back, saves, checks the history file and closes the dialog unless that file is refused.
 * ShowOptions keeps the order construct, Load, RunBox. The widgets hold the edits in between, so
 * App() does not change before Apply is clicked. TabClick and HotKeyClick only change which
 * widgets are visible or enabled.
 */
#include "dialogs/frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QValidator>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/Conversions.h"
#include "app/DesignSize.h"
#include "app/Forms.h"
#include "app/Settings.h"
#include "app/WindowLifetime.h"
#include "history/modHistory.h"
#include "tray/KeyState.h"

namespace {

// In twips: at 96 pixels an inch, 15 twips to the pixel, this is 385 by 366 pixels.
constexpr int DesignWidthTwips = 5775;
constexpr int DesignHeightTwips = 5490;
constexpr int HotKeyTextMaxLength = 3;

// Keeps what the user types into a text box to `maxLength` characters. A
// longer text set by the program is shown whole (QLineEdit's own limit would
// cut it), and editing may shorten it but not lengthen it.
class TypingLengthLimit : public QValidator {
public:
    // The box is the parent and so frees the validator. QLineEdit validates an edit before it
    // emits textChanged, which is why shown_ still holds the previous text while validate runs.
    TypingLengthLimit(QLineEdit *box, int maxLength)
        : QValidator(box), box_(box), maxLength_(maxLength), shown_(box->text()) {
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { shown_ = text; });
    }

    // Checks the length only: letters and an empty text pass, and turning the text into a number
    // is left to ApplyClick.
    State validate(QString &input, int &) const override {
        // Unmodified is the text as the program set it (or the user undid
        // back to); `shown_` is the text before the edit being checked.
        if (!box_->isModified()) return Acceptable;
        // With a limit of 3, "27" may grow to three characters but not to four. A five-character
        // text set by the program may shrink to four; the bound is then 4, so a fifth character is
        // refused again.
        return input.size() <= qMax(maxLength_, shown_.size()) ? Acceptable : Invalid;
    }

private:
    QLineEdit *box_;
    int maxLength_;
    QString shown_;
};

// Returns the pointer it was given, with its own type, so that a widget can be created, named and
// stored in its member in one expression.
template <typename T>
T *Named(T *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

frmOptions::frmOptions() : QDialog(nullptr, FixedDialogFlags) {
    setObjectName(QStringLiteral("frmOptions"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Options"));
    LeaveHotKeyToBrowserWindows(this);
    setFont(DesignFont());

    tsOptions = Named(new QTabBar(this), "tsOptions");
    tsOptions->setDrawBase(false);
    tsOptions->setExpanding(false);
    // TabClick goes by the key, not the caption or the position, so tabs can be reworded or
    // reordered as long as the keys stay the same there.
    const struct {
        const char *caption;
        const char *key;
    } tabs[] = {{"Browser", "browser"}, {"Controls", "controls"}, {"Advanced", "advanced"}};
    for (const auto &tab : tabs) {
        const int index = tsOptions->addTab(QString::fromLatin1(tab.caption));
        tsOptions->setTabData(index, QString::fromLatin1(tab.key));
    }
    // Runs before currentChanged is connected, so TabClick does not run for it; the frames get
    // their matching visibility further down.
    tsOptions->setCurrentIndex(0);

    // The page below the tabs; both frames lie in the same place on it.
    page_ = Named(new QFrame(this), "tsOptionsPage");
    page_->setFrameShape(QFrame::StyledPanel);

    fBrowser = Named(new QGroupBox(QStringLiteral("Browser"), page_), "fBrowser");
    lblBrowser1 =
        Named(new QLabel(QStringLiteral("When browser is trying to open new window:"), fBrowser),
              "lblBrowser1");
    oBrowser1 =
        Named(new QRadioButton(QStringLiteral("automatically cancel this action"), fBrowser),
              "oBrowser1");
    oBrowser2 = Named(new QRadioButton(QStringLiteral("prompt for action"), fBrowser), "oBrowser2");
    oBrowser3 = Named(new QRadioButton(QStringLiteral("allow to open it"), fBrowser), "oBrowser3");
    lblHist = Named(
        new QLabel(QStringLiteral("Indicate file, where all visited site addresses will be saved:"),
                   fBrowser),
        "lblHist");
    lblHist->setWordWrap(true);
    // The text given here is only a default, which Load replaces with the stored file name.
    tbHist = Named(new QLineEdit(QStringLiteral("history.txt"), fBrowser), "tbHist");
    lblBrowser =
        Named(new QLabel(QStringLiteral("Specify application behavior:"), fBrowser), "lblBrowser");
    UpdateHistory = Named(new QCheckBox(QStringLiteral("automatically update history"), fBrowser),
                          "UpdateHistory");

    fHotKey = Named(new QGroupBox(QStringLiteral("Hot-Key"), page_), "fHotKey");
    cHotKey = Named(new QCheckBox(QStringLiteral("enable Hot-Key "), fHotKey), "cHotKey");
    lblHotKey1 =
        Named(new QLabel(QStringLiteral("Hot-Key keyboard code (ASCII):"), fHotKey), "lblHotKey1");
    tbHotKey = Named(new QLineEdit(QStringLiteral("27"), fHotKey), "tbHotKey");
    tbHotKey->setAlignment(Qt::AlignCenter);
    // Created after the box has its first text, which the validator copies as its starting point.
    tbHotKey->setValidator(new TypingLengthLimit(tbHotKey, HotKeyTextMaxLength));
    // Room for four zeros plus 12 pixels, one digit more than may be typed: at 7 pixels a digit
    // the box is 40 wide.
    tbHotKey->setFixedWidth(tbHotKey->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    lblHotKey2 = Named(
        new QLabel(QStringLiteral("Indicate action to perform, when Hot-Key is pressed:"), fHotKey),
        "lblHotKey2");
    oHotKey1 = Named(new QRadioButton(QStringLiteral("minimize all windows"), fHotKey), "oHotKey1");
    oHotKey2 = Named(new QRadioButton(QStringLiteral("hide all windows"), fHotKey), "oHotKey2");
    oHotKey3 = Named(new QRadioButton(QStringLiteral("unload application"), fHotKey), "oHotKey3");

    // The option buttons of each frame form one group.
    auto *browserGroup = new QButtonGroup(fBrowser);
    // A QButtonGroup is exclusive by default, so checking one button clears the others of its
    // frame. The group takes no ownership of the buttons; the frame is their parent.
    for (QRadioButton *button : {oBrowser1, oBrowser2, oBrowser3}) browserGroup->addButton(button);
    auto *hotKeyGroup = new QButtonGroup(fHotKey);
    for (QRadioButton *button : {oHotKey1, oHotKey2, oHotKey3}) hotKeyGroup->addButton(button);

    // Design state.
    oBrowser2->setChecked(true);
    // Each group starts with one button checked, so a stored value that Load does not recognise
    // still leaves a valid choice.
    UpdateHistory->setChecked(false);
    cHotKey->setChecked(true);
    oHotKey2->setChecked(true);
    fBrowser->setVisible(true);
    fHotKey->setVisible(false);

    cbApply = MakeButton("cbApply", "Apply", this);
    cbCancel = MakeButton("cbCancel", "Cancel", this);

    auto *browserLayout = new QVBoxLayout(fBrowser);
    browserLayout->addWidget(lblBrowser1);
    for (QWidget *widget : {oBrowser1, oBrowser2, oBrowser3}) browserLayout->addWidget(widget);
    browserLayout->addSpacing(6);
    browserLayout->addWidget(lblHist);
    browserLayout->addWidget(tbHist);
    browserLayout->addSpacing(6);
    browserLayout->addWidget(lblBrowser);
    browserLayout->addWidget(UpdateHistory);
    browserLayout->addStretch();

    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(lblHotKey1);
    keyRow->addWidget(tbHotKey);
    keyRow->addStretch();
    auto *hotKeyLayout = new QVBoxLayout(fHotKey);
    hotKeyLayout->addWidget(cHotKey);
    hotKeyLayout->addLayout(keyRow);
    hotKeyLayout->addSpacing(6);
    hotKeyLayout->addWidget(lblHotKey2);
    for (QWidget *widget : {oHotKey1, oHotKey2, oHotKey3}) hotKeyLayout->addWidget(widget);
    hotKeyLayout->addStretch();

    auto *pageLayout = new QGridLayout(page_);
    // Both frames share one grid cell, and the layout ignores hidden widgets, so the visible frame
    // fills the page. Showing both would draw one over the other.
    pageLayout->addWidget(fBrowser, 0, 0);
    pageLayout->addWidget(fHotKey, 0, 0);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cbApply);
    bottom->addWidget(cbCancel);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->addWidget(tsOptions);
    outer->addWidget(page_, 1);
    outer->addSpacing(8);
    outer->addLayout(bottom);

    connect(tsOptions, &QTabBar::currentChanged, this, &frmOptions::TabClick);
    // The clicked signal comes from the user's action and not from setChecked, so code that sets
    // the box must call HotKeyClick itself, as Load does.
    connect(cHotKey, &QCheckBox::clicked, this, &frmOptions::HotKeyClick);
    connect(cbApply, &QPushButton::clicked, this, &frmOptions::ApplyClick);
    // Cancel and the title bar's close button leave everything unchanged.
    connect(cbCancel, &QPushButton::clicked, this, &frmOptions::reject);

    FixOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    WindowLifetime::instance().Track(this);
}

// Copies the settings into the widgets and must run before the dialog is shown. The numbers in
// both switches have to match those ApplyClick stores.
void frmOptions::Load() {
    const AppState &app = App();
    UpdateHistory->setChecked(app.UpdateHistory);
    // Text set this way counts as unmodified, so the length limit lets a number of more than three
    // digits through whole.
    tbHotKey->setText(QString::number(app.HotKey));
    switch (app.HotKeyStatus) {
        case 0:
            // Status 0 carries no action, so the second button is preselected: ticking the box
            // again and applying stores 2.
            cHotKey->setChecked(false);
            oHotKey2->setChecked(true);
            break;
        case 1:
            cHotKey->setChecked(true);
            oHotKey1->setChecked(true);
            break;
        case 2:
            cHotKey->setChecked(true);
            oHotKey2->setChecked(true);
            break;
        case 3:
            cHotKey->setChecked(true);
            oHotKey3->setChecked(true);
            break;
        default:
            break;  // a value from a hand-edited file: the design state stays
    }
    // Needed in every case, since setChecked alone does not bring the enabled state of the hot-key
    // fields into line with the box.
    HotKeyClick();
    // Values 0, 1 and 2 select the first, second and third button. Another value, say 5, leaves
    // the second button checked, and Apply would then store 1.
    switch (app.NewWindow) {
        case 0:
            oBrowser1->setChecked(true);
            break;
        case 1:
            oBrowser2->setChecked(true);
            break;
        case 2:
            oBrowser3->setChecked(true);
            break;
        default:
            break;
    }
    tbHist->setText(app.HistoryFile);
}

// Hides one frame before showing the other, so the two are not visible together. The advanced tab
// has no frame and leaves the page empty.
void frmOptions::TabClick() {
    const QString key = tsOptions->tabData(tsOptions->currentIndex()).toString();
    if (key == QLatin1String("browser")) {
        fHotKey->setVisible(false);
        fBrowser->setVisible(true);
    } else if (key == QLatin1String("controls")) {
        fBrowser->setVisible(false);
        fHotKey->setVisible(true);
    } else if (key == QLatin1String("advanced")) {
        fBrowser->setVisible(false);
        fHotKey->setVisible(false);
    }
}

void frmOptions::HotKeyClick() {
    const bool enabled = cHotKey->isChecked();
    // The list type is spelled out because the pointers are of different classes and none could be
    // deduced. The check box is left out, or the user could not turn the hot key on again.
    for (QWidget *widget : std::initializer_list<QWidget *>{lblHotKey1, lblHotKey2, tbHotKey,
                                                            oHotKey1, oHotKey2, oHotKey3})
        widget->setEnabled(enabled);
}

void frmOptions::ApplyClick() {
    AppState &app = App();
    app.UpdateHistory = UpdateHistory->isChecked();
    // A number too large for the setting leaves the hot key as it was.
    if (const std::optional<qint32> hotKey = LeadingInt32(tbHotKey->text())) app.HotKey = *hotKey;
    // The check box is tested first because a radio button stays checked while disabled: with the
    // box off the status is 0 whichever button is chosen, with it on the third button gives 3.
    if (!cHotKey->isChecked())
        app.HotKeyStatus = 0;
    else if (oHotKey1->isChecked())
        app.HotKeyStatus = 1;
    else if (oHotKey2->isChecked())
        app.HotKeyStatus = 2;
    else if (oHotKey3->isChecked())
        app.HotKeyStatus = 3;
    if (oBrowser1->isChecked())
        app.NewWindow = 0;
    else if (oBrowser2->isChecked())
        app.NewWindow = 1;
    else if (oBrowser3->isChecked())
        app.NewWindow = 2;
    // The file written here still names the previous history file; the new
    // name is written with the next save of the settings.
    SaveSettings();
    app.HistoryFile = tbHist->text();

    // Only the Foreign result returns early and keeps the dialog open; the other two reach accept,
    // whether or not the user agrees to create the file.
    switch (ProbeHistoryFile()) {
        case HistoryProbe::Foreign:
            // The window stays open for another name.
            ShowForeignHistoryFileMessage();
            return;
        case HistoryProbe::Usable:
            break;
        case HistoryProbe::Missing:
            // A file that cannot be created is told; the window closes all
            // the same.
            if (AskCreateHistoryFile()) (void)CreateEmptyHistoryFile();
            break;
    }
    accept();
}

void ShowOptions() {
    if (RaiseOpenBox(frmOptions::staticMetaObject)) return;
    auto *options = new frmOptions;
    // The constructor leaves only default values in the widgets; without this call, Apply would
    // write those over the user's settings.
    options->Load();
    RunBox(options);
}
