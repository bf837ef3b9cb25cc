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

    // Named for their roles; each objectName is the design name (List1,
    // Command1 for Add, ...).
    QLabel *ContentsLabel = nullptr;
    QListWidget *EntryList = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *EditButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QPushButton *ClearAllButton = nullptr;    // does nothing
    QPushButton *PropertiesButton = nullptr;  // does nothing
    QGroupBox *SettingsFrame = nullptr;
    QLabel *lblHist = nullptr;
    QLineEdit *tbHist = nullptr;
    QCheckBox *UpdateHistory = nullptr;
    QPushButton *ApplyButton = nullptr;
    QPushButton *CancelButton = nullptr;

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
