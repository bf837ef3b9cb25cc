#include "history/frmHistory.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/DesignSize.h"
#include "app/Forms.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "browser/Navigation.h"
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

    Label1 = new QLabel(QStringLiteral("History contents:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line of text; this keeps a list of tens of thousands
    // of entries quick to show and scroll.
    List1->setUniformItemSizes(true);

    Command1 = MakeButton("Command1", "Add", this);
    Command2 = MakeButton("Command2", "Edit", this);
    Command3 = MakeButton("Command3", "Remove", this);
    Command4 = MakeButton("Command4", "Clear All", this);
    Command5 = MakeButton("Command5", "Properties", this);

    Frame1 = new QGroupBox(QStringLiteral("History Settings"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblHist = new QLabel(
        QStringLiteral("Indicate file, where all visited site addresses will be saved:"), Frame1);
    lblHist->setObjectName(QStringLiteral("lblHist"));
    tbHist = new QLineEdit(QStringLiteral("history.txt"), Frame1);
    tbHist->setObjectName(QStringLiteral("tbHist"));
    UpdateHistory = new QCheckBox(QStringLiteral("automatically update history"), Frame1);
    UpdateHistory->setObjectName(QStringLiteral("UpdateHistory"));

    Command6 = MakeButton("Command6", "Apply", this);
    Command7 = MakeButton("Command7", "Cancel", this);

    // The window's size is fixed and small: the layout is kept tight so that
    // the buttons and the settings keep their natural height, and the list
    // box takes the height that is left.
    constexpr int Margin = 8;
    constexpr int Spacing = 4;

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(Spacing);
    for (QPushButton *button : {Command1, Command2, Command3, Command4, Command5})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->setContentsMargins(Margin, Spacing, Margin, Spacing);
    frameLayout->setSpacing(Spacing);
    frameLayout->addWidget(lblHist);
    frameLayout->addWidget(tbHist);
    frameLayout->addWidget(UpdateHistory);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(Spacing);
    bottom->addStretch();
    bottom->addWidget(Command6);
    bottom->addWidget(Command7);

    // A list box asks for more height than is left for it; it may have less.
    List1->setMinimumHeight(List1->fontMetrics().height() * 3);
    List1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(Margin, Margin - 2, Margin, Margin - 2);
    grid->setHorizontalSpacing(Margin);
    grid->setVerticalSpacing(Spacing);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(List1, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(Frame1, 2, 0, 1, 2);
    grid->addLayout(bottom, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);

    connect(Command1, &QPushButton::clicked, this, &frmHistory::AddClick);
    connect(Command2, &QPushButton::clicked, this, &frmHistory::EditClick);
    connect(Command3, &QPushButton::clicked, this, &frmHistory::RemoveClick);
    connect(UpdateHistory, &QCheckBox::clicked, this, &frmHistory::UpdateHistoryClick);
    connect(Command6, &QPushButton::clicked, this, &frmHistory::ApplyClick);
    connect(Command7, &QPushButton::clicked, this, &frmHistory::reject);

    FixOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    WindowLifetime::instance().Track(this);
}

void frmHistory::Load() {
    const AppState &app = App();
    UpdateHistory->setChecked(app.UpdateHistory);
    tbHist->setText(app.HistoryFile);
    ReadHistoryFile(List1);
}

int frmHistory::SelectedRow() const {
    const QList<QListWidgetItem *> selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : List1->row(selected.first());
}

void frmHistory::AppendEntry(const QString &entry) {
    // The list holds what an address list can hold; beyond that nothing is added.
    if (List1->count() >= MaxAddressListEntries) return;
    List1->addItem(entry);
    // The new last entry is shown, however long the list.
    List1->scrollToBottom();
}

void frmHistory::AddClick() {
    const std::optional<QString> answer = Ui().InputBox(AddPrompt, EditorTitle);
    if (!answer) return;  // cancelled: nothing changes
    AppendEntry(*answer);
}

void frmHistory::EditClick() {
    const int row = SelectedRow();
    const QString current = row >= 0 ? List1->item(row)->text() : QString();
    const std::optional<QString> answer = Ui().InputBox(AddPrompt, EditorTitle, current);
    if (!answer) return;  // cancelled: the entry stays where it was
    // The edited entry moves to the end. Removing it first leaves room for
    // the new text in a full list.
    if (row >= 0) delete List1->takeItem(row);
    List1->clearSelection();
    AppendEntry(*answer);
}

void frmHistory::RemoveClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    delete List1->takeItem(row);
    // Nothing is selected afterwards, so a second click removes nothing.
    List1->clearSelection();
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
        entries.reserve(List1->count());
        for (int i = 0; i < List1->count(); ++i) entries << List1->item(i)->text();
        ReplaceHistoryList(entries);
        SaveHistory();
    }
    accept();
}

void ShowHistoryEditor() {
    frmHistory editor;
    editor.Load();
    editor.exec();
}
