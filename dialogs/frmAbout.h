#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

// The About window: the product's mark, name and version, and its notices.
// Every text is fixed; OK and the title bar's close button unload it.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout();

    QLabel *pProductMark = nullptr;
    QLabel *App_Name = nullptr;
    QLabel *App_Description = nullptr;
    QLabel *App_Comments1 = nullptr;
    QLabel *App_Comments2 = nullptr;
    QLabel *App_Username = nullptr;
    QWidget *Line1 = nullptr;   // the separator's two-pixel shadow line
    QWidget *Line2 = nullptr;   // its one-pixel highlight line
    QLabel *Warning = nullptr;  // the copyright warning and ownership notice, beside OK
    QPushButton *cbOK = nullptr;
};

// Help > About and the tray menu's About: shows a fresh About window
// modally, without an owner window.
void ShowAbout();
