#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

// The options window: edits the five settings of the shared state, saves
// them and checks the chosen history file. Deleted when it closes, so every
// opening starts from the design state.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions();

    // Fills the controls from the shared state; runs once, before the
    // window is shown.
    void Load();

    QTabBar *tsOptions = nullptr;
    QGroupBox *fBrowser = nullptr;
    QLabel *lblBrowser1 = nullptr;
    QRadioButton *oBrowser1 = nullptr;
    QRadioButton *oBrowser2 = nullptr;
    QRadioButton *oBrowser3 = nullptr;
    QLabel *lblHist = nullptr;
    QLineEdit *tbHist = nullptr;
    QLabel *lblBrowser = nullptr;
    QCheckBox *UpdateHistory = nullptr;
    QGroupBox *fHotKey = nullptr;
    QCheckBox *cHotKey = nullptr;
    QLabel *lblHotKey1 = nullptr;
    QLineEdit *tbHotKey = nullptr;
    QLabel *lblHotKey2 = nullptr;
    QRadioButton *oHotKey1 = nullptr;
    QRadioButton *oHotKey2 = nullptr;
    QRadioButton *oHotKey3 = nullptr;
    QPushButton *cbApply = nullptr;
    QPushButton *cbCancel = nullptr;

private:
    void TabClick();
    void HotKeyClick();
    void ApplyClick();

    QFrame *page_ = nullptr;
};

// Tools > Options and the tray menu's Options: shows a fresh options window
// modally, without an owner window.
void ShowOptions();
