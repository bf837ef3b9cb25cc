#include "history/frmHistory.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/DesignSize.h"
#include "app/Forms.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "browser/Navigation.h"
#include "browser/ShortTextDelegate.h"
#include "history/modHistory.h"
#include "tray/KeyState.h"

namespace {

constexpr int DesignWidthTwips = 5775;
constexpr int DesignHeightTwips = 4425;

const QString EditorTitle = QStringLiteral("Webvane: History Editor");
const QString AddPrompt = QStringLiteral("Add web page address to history file!");

}  // namespace

frmHistory::frmHistory() : QDialog(nullptr, FixedDialogFlags) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History Editor"));
    LeaveHotKeyToBrowserWindows(this);
    setFont(DesignFont());

    ContentsLabel = new QLabel(QStringLiteral("History contents:"), this);
    ContentsLabel->setObjectName(QStringLiteral("Label1"));
    EntryList = new QListWidget(this);
    EntryList->setObjectName(QStringLiteral("List1"));
    EntryList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line of text; this keeps a list of tens of thousands
    // of entries quick to show and scroll.
    EntryList->setUniformItemSizes(true);
    EntryList->setItemDelegate(new ShortTextDelegate(EntryList));

    AddButton = MakeButton("Command1", "Add", this);
    EditButton = MakeButton("Command2", "Edit", this);
    RemoveButton = MakeButton("Command3", "Remove", this);
    ClearAllButton = MakeButton("Command4", "Clear All", this);
    PropertiesButton = MakeButton("Command5", "Properties", this);

    SettingsFrame = new QGroupBox(QStringLiteral("History Settings"), this);
    SettingsFrame->setObjectName(QStringLiteral("Frame1"));
    lblHist =
        new QLabel(QStringLiteral("Indicate file, where all visited site addresses will be saved:"),
                   SettingsFrame);
    lblHist->setObjectName(QStringLiteral("lblHist"));
    tbHist = new QLineEdit(QStringLiteral("history.txt"), SettingsFrame);
    tbHist->setObjectName(QStringLiteral("tbHist"));
    UpdateHistory = new QCheckBox(QStringLiteral("automatically update history"), SettingsFrame);
    UpdateHistory->setObjectName(QStringLiteral("UpdateHistory"));

    ApplyButton = MakeButton("Command6", "Apply", this);
    CancelButton = MakeButton("Command7", "Cancel", this);

    // The window's size is fixed and small: the layout is kept tight so that
    // the buttons and the settings keep their natural height, and the list
    // box takes the height that is left.
    constexpr int Margin = 8;
    constexpr int Spacing = 4;

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(Spacing);
    for (QPushButton *button :
         {AddButton, EditButton, RemoveButton, ClearAllButton, PropertiesButton})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *frameLayout = new QVBoxLayout(SettingsFrame);
    frameLayout->setContentsMargins(Margin, Spacing, Margin, Spacing);
    frameLayout->setSpacing(Spacing);
    frameLayout->addWidget(lblHist);
    frameLayout->addWidget(tbHist);
    frameLayout->addWidget(UpdateHistory);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(Spacing);
    bottom->addStretch();
    bottom->addWidget(ApplyButton);
    bottom->addWidget(CancelButton);

    // A list box asks for more height than is left for it; it may have less.
    EntryList->setMinimumHeight(EntryList->fontMetrics().height() * 3);
    EntryList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(Margin, Margin - 2, Margin, Margin - 2);
    grid->setHorizontalSpacing(Margin);
    grid->setVerticalSpacing(Spacing);
    grid->addWidget(ContentsLabel, 0, 0, 1, 2);
    grid->addWidget(EntryList, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(SettingsFrame, 2, 0, 1, 2);
    grid->addLayout(bottom, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);

    connect(AddButton, &QPushButton::clicked, this, &frmHistory::AddClick);
    connect(EditButton, &QPushButton::clicked, this, &frmHistory::EditClick);
    connect(RemoveButton, &QPushButton::clicked, this, &frmHistory::RemoveClick);
    connect(UpdateHistory, &QCheckBox::clicked, this, &frmHistory::UpdateHistoryClick);
    connect(ApplyButton, &QPushButton::clicked, this, &frmHistory::ApplyClick);
    connect(CancelButton, &QPushButton::clicked, this, &frmHistory::reject);

    FixOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    WindowLifetime::instance().Track(this);
}

void frmHistory::Load() {
    const AppState &app = App();
    UpdateHistory->setChecked(app.UpdateHistory);
    tbHist->setText(app.HistoryFile);
    ReadHistoryFile(EntryList);
}

int frmHistory::SelectedRow() const {
    const QList<QListWidgetItem *> selected = EntryList->selectedItems();
    return selected.isEmpty() ? -1 : EntryList->row(selected.first());
}

void frmHistory::AppendEntry(const QString &entry) {
    // The list holds what an address list can hold; beyond that nothing is added.
    if (EntryList->count() >= MaxAddressListEntries) return;
    EntryList->addItem(entry);
    // The new last entry is shown, however long the list.
    EntryList->scrollToBottom();
}

void frmHistory::AddClick() {
    const std::optional<QString> answer = Ui().InputBox(AddPrompt, EditorTitle);
    if (!answer) return;  // cancelled: nothing changes
    AppendEntry(*answer);
}

void frmHistory::EditClick() {
    const int row = SelectedRow();
    const QString current = row >= 0 ? EntryList->item(row)->text() : QString();
    const std::optional<QString> answer = Ui().InputBox(AddPrompt, EditorTitle, current);
    if (!answer) return;  // cancelled: the entry stays where it was
    // The edited entry moves to the end. Removing it first leaves room for
    // the new text in a full list.
    if (row >= 0) delete EntryList->takeItem(row);
    EntryList->clearSelection();
    AppendEntry(*answer);
}

void frmHistory::RemoveClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    delete EntryList->takeItem(row);
    // Nothing is selected afterwards, so a second click removes nothing.
    EntryList->clearSelection();
}

void frmHistory::UpdateHistoryClick(bool checked) {
    if (checked) return;
    Ui().MsgBox(QStringLiteral("Warning! If you will turn this event off, Webvane will not update "
                               "history file!"),
                EditorTitle, MsgButtons::Ok);
}

void frmHistory::ApplyClick() {
    AppState &app = App();
    app.UpdateHistory = UpdateHistory->isChecked();
    app.HistoryFile = tbHist->text();
    bool replaceList = true;
    switch (ProbeHistoryFile()) {
        case HistoryProbe::Foreign:
            // The window stays open for another name; the settings stay applied.
            ShowForeignHistoryFileMessage();
            return;
        case HistoryProbe::Usable:
            break;
        case HistoryProbe::Missing:
            replaceList = AskCreateHistoryFile();
            break;
    }
    if (replaceList) {
        QStringList entries;
        entries.reserve(EntryList->count());
        for (int i = 0; i < EntryList->count(); ++i) entries << EntryList->item(i)->text();
        ReplaceHistoryList(entries);
        SaveHistory();
    }
    accept();
}

void ShowHistoryEditor() {
    if (RaiseOpenBox(frmHistory::staticMetaObject)) return;
    // On the heap: the window it is shown over may be unloaded meanwhile and
    // take it along.
    const QPointer<frmHistory> editor = new frmHistory;
    editor->Load();
    RunBox(editor);
    delete editor.data();
}
