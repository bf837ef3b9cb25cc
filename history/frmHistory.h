#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The history editor: edits the entries stored in the history file and the
// two history settings; Apply makes the entries the history list and saves
// them.
class frmHistory : public QDialog {
    Q_OBJECT
public:
    frmHistory();

    // Fills the window from the settings and the history file; runs once,
    // before the window is shown.
    void Load();

    QLabel *Label1 = nullptr;
    QListWidget *List1 = nullptr;
    QPushButton *Command1 = nullptr;  // Add
    QPushButton *Command2 = nullptr;  // Edit
    QPushButton *Command3 = nullptr;  // Remove
    QPushButton *Command4 = nullptr;  // Clear All: does nothing
    QPushButton *Command5 = nullptr;  // Properties: does nothing
    QGroupBox *Frame1 = nullptr;
    QLabel *lblHist = nullptr;
    QLineEdit *tbHist = nullptr;
    QCheckBox *UpdateHistory = nullptr;
    QPushButton *Command6 = nullptr;  // Apply
    QPushButton *Command7 = nullptr;  // Cancel

private:
    void AddClick();
    void EditClick();
    void RemoveClick();
    void UpdateHistoryClick(bool checked);
    void ApplyClick();
    // The selected entry's row, or -1.
    int SelectedRow() const;
    void AppendEntry(const QString &entry);
};

// Edit > History: shows the history editor modally, without an owner
// window, and unloads it when it closes.
void ShowHistoryEditor();
