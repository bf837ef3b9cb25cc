#include "history/modHistory.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <cerrno>

#include "app/AppState.h"
#include "app/FailureNotices.h"
#include "app/Log.h"
#include "app/TextFile.h"
#include "app/UiServices.h"
#include "browser/Navigation.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "history/HistoryState.h"

namespace {

// A copy of a list box's texts kept in step with its model, so that reading
// a long address list again costs only what changed: rows appended at the
// end are copied as they come; any other change has the next read copy all.
class ListTextMirror : public QObject {
public:
    ListTextMirror(QAbstractItemModel *model, int column)
        : QObject(model), model_(model), column_(column) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!valid_ || parent.isValid() || first != texts_.size()) {
                        valid_ = false;
                        return;
                    }
                    for (int row = first; row <= last; ++row) texts_ << Text(row);
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            texts_.clear();
            valid_ = model_->rowCount() == 0;
        });
        const auto invalidate = [this] { valid_ = false; };
        connect(model, &QAbstractItemModel::rowsRemoved, this, invalidate);
        connect(model, &QAbstractItemModel::rowsMoved, this, invalidate);
        connect(model, &QAbstractItemModel::dataChanged, this, invalidate);
        connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
    }

    QStringList Texts() {
        if (!valid_) {
            texts_.clear();
            texts_.reserve(model_->rowCount());
            for (int row = 0; row < model_->rowCount(); ++row) texts_ << Text(row);
            valid_ = true;
        }
        return texts_;
    }

private:
    QString Text(int row) const { return model_->index(row, column_).data().toString(); }

    QAbstractItemModel *model_;
    int column_;
    QStringList texts_;
    bool valid_ = false;
};

ListTextMirror *MirrorOf(const QComboBox *list) {
    QAbstractItemModel *model = list->model();
    for (QObject *child : model->children()) {
        if (auto *mirror = dynamic_cast<ListTextMirror *>(child)) return mirror;
    }
    return new ListTextMirror(model, list->modelColumn());
}

// Reported when a file holds more entries than a list can take: the list's
// count would overflow.
constexpr int ListFullError = 6;

const QString FileTitle = QStringLiteral("Webvane: History File");

// The header test: any letter case.
bool IsHistoryHeader(const QString &field) {
    return field.toLower() == QLatin1String("[webvane history]");
}

// What reading the history file gave: the entries read before any failure,
// and how it ended.
struct HistoryRead {
    bool listTouched = false;  // false: no file is named
    bool foreign = false;      // the first field is not the header
    int error = FileError::None;
    QStringList entries;
    QStringList tail;  // the entries past what a list holds
};

HistoryRead ReadEntries() {
    HistoryRead read;
    if (App().HistoryFile.isEmpty()) return read;
    read.listTouched = true;
    TextFileReader reader;
    read.error = reader.Open(HistoryFilePath());
    if (read.error != FileError::None) return read;
    QString field;
    read.error = reader.ReadField(field);
    if (read.error != FileError::None) return read;
    if (!IsHistoryHeader(field)) {
        read.foreign = true;
        return read;
    }
    while (!reader.AtEnd()) {
        // An entry typed in the editor may begin with a quote that is not
        // closed on its line; it is read as it stands, and the lines after
        // it stay entries of their own.
        const int error = reader.ReadField(field, TextFileReader::Quotes::WithinLine);
        if (error != FileError::None) {
            read.error = error;
            break;
        }
        if (read.entries.size() < MaxAddressListEntries) {
            read.entries << field;
        } else {
            read.error = ListFullError;
            read.tail << field;
        }
    }
    return read;
}

void ReportReadFailure(const HistoryRead &read) {
    if (read.foreign || read.error == FileError::InputPastEnd) {
        Ui().MsgBox(QStringLiteral("File indicated in Webvane settings file exists, but it is not "
                                   "Webvane history file! Please specify other file name!"),
                    FileTitle, MsgButtons::Ok);
    } else if (read.error == FileError::NotFound) {
        const MsgAnswer answer =
            Ui().MsgBox(QStringLiteral("The history file specified in Webvane settings file is not "
                                       "found! Do you want to create it?"),
                        FileTitle, MsgButtons::YesNo);
        // The list stays empty; a file that cannot be created is told.
        if (answer == MsgAnswer::Yes) CreateEmptyHistoryFile();
    } else if (read.error != FileError::None) {
        Ui().MsgBox(QStringLiteral("Error #") + QString::number(read.error) +
                        QStringLiteral(" occured during Webvane history file access!"),
                    QStringLiteral("Webvane: History File Error"), MsgButtons::Ok);
    }
}

// Keeps the entries of the file that no list could take, for the next save.
void KeepTail(const HistoryRead &read) {
    History().HistoryTailPath = HistoryFilePath();
    History().HistoryTail = read.tail;
}

// Replaces the items of an address box; its edit text (the address shown)
// is kept, although filling an empty box would select the first item.
void SetAddressList(QComboBox *list, const QStringList &entries) {
    MirrorOf(list);  // follows the new entries as they go in
    const QString address = list->currentText();
    list->clear();
    list->insertItems(0, entries);  // the box's maxCount cuts off any surplus
    list->setEditText(address);
}

int WriteHistoryFile(const QStringList &entries, WriteFailure *failure) {
    QStringList lines;
    lines.reserve(entries.size() + 1);
    lines << QLatin1String(HistoryHeader);
    lines << entries;
    if (HistoryFilePath() == History().HistoryTailPath) lines << History().HistoryTail;
    return WriteTextLines(HistoryFilePath(), lines, failure);
}

// Writes the history file, and tells the person when that fails.
void WriteHistoryFileOrTell(const QStringList &entries) {
    if (WriteFailure failure; WriteHistoryFile(entries, &failure) != FileError::None)
        TellNotSaved(NotSaved::HistoryFile, HistoryFilePath(), failure);
}

const QString MissingQuestion =
    QStringLiteral("Webvane history file does not exist! Do you want to create it?");

}  // namespace

QString HistoryFilePath() { return App().AppPath + App().HistoryFile; }

void LoadHistory() {
    if (frmMain *window = Registry().MainWindow) ReadHistoryFile(window->cAddress());
}

void ReadHistoryFile(QComboBox *list) {
    const HistoryRead read = ReadEntries();
    if (!read.listTouched) return;
    KeepTail(read);
    SetAddressList(list, read.entries);
    ReportReadFailure(read);
}

void ReadHistoryFile(QListWidget *list) {
    const HistoryRead read = ReadEntries();
    if (!read.listTouched) return;
    KeepTail(read);
    list->clear();
    list->addItems(read.entries);
    ReportReadFailure(read);
}

HistoryProbe ProbeHistoryFile() {
    const QString path = HistoryFilePath();
    const FileLengthResult length = FileLength(path);
    if (length.error != FileError::None) return HistoryProbe::Missing;
    if (length.length == 0) return HistoryProbe::Usable;
    // A file with content counts as writable only once its header was read.
    QString field;
    bool opened = false;
    if (TextFileReader::ReadFirstField(path, field, opened) != FileError::None)
        return opened ? HistoryProbe::Foreign : HistoryProbe::Missing;
    return IsHistoryHeader(field) ? HistoryProbe::Usable : HistoryProbe::Foreign;
}

int CreateEmptyHistoryFile() {
    if (HistoryFilePath() == History().HistoryTailPath) History().HistoryTail.clear();
    WriteFailure failure;
    const int error = WriteTextLines(HistoryFilePath(), {QLatin1String(HistoryHeader)}, &failure);
    if (error != FileError::None)
        TellNotSaved(NotSaved::NewHistoryFile, HistoryFilePath(), failure);
    return error;
}

void SaveHistory() {
    HistoryState &history = History();
    // What is saved is kept, so that a save after the main window has gone
    // writes that list again and never an empty one.
    if (frmMain *window = Registry().MainWindow)
        history.LastAddressList = AddressListEntries(window->cAddress());
    if (!history.LastAddressList) return;
    // No history file is named (the default settings): there is nothing to
    // create it under, so nothing is asked either.
    if (App().HistoryFile.isEmpty()) {
        qCWarning(WebvaneLog) << "history not saved: no history file is named";
        return;
    }
    // A copy: a message box below lets other handlers run.
    const QStringList entries = *history.LastAddressList;
    const QString path = HistoryFilePath();
    switch (ProbeHistoryFile()) {
        case HistoryProbe::Foreign:
            if (MayAsk(QStringLiteral("the history file %1 is not a history file").arg(path)))
                ShowForeignHistoryFileMessage();
            return;
        case HistoryProbe::Usable:
            WriteHistoryFileOrTell(entries);
            return;
        case HistoryProbe::Missing:
            break;
    }
    // Something stands there that cannot be read (a FIFO, a directory, a
    // file without read rights): it is not missing, and it is never written.
    if (QFileInfo::exists(path)) {
        const QString reason = NotRegularFileReason(path);
        TellNotSaved(NotSaved::HistoryFile, path,
                     WriteFailure{reason.isEmpty() ? EACCES : 0,
                                  reason.isEmpty() ? QStringLiteral("The file cannot be read: ") +
                                                         SystemReason(EACCES)
                                                   : reason,
                                  false});
        return;
    }
    // Nobody to answer: the history is saved as a Yes would have it.
    if (!MayAsk(MissingQuestion) ||
        Ui().MsgBox(MissingQuestion, QStringLiteral("Webvane: Saving History..."),
                    MsgButtons::YesNo) == MsgAnswer::Yes)
        WriteHistoryFileOrTell(entries);
}

QStringList AddressListEntries(const QComboBox *list) { return MirrorOf(list)->Texts(); }

void ReplaceHistoryList(const QStringList &entries) {
    if (frmMain *window = Registry().MainWindow) {
        SetAddressList(window->cAddress(), entries);
    } else {
        History().LastAddressList = entries.mid(0, MaxAddressListEntries);
    }
}

void ShowForeignHistoryFileMessage() {
    Ui().MsgBox(QStringLiteral("Indicated history file already exists, but it is not Webvane "
                               "history file! Please specify another history file name!"),
                FileTitle, MsgButtons::YesNo);
}

bool AskCreateHistoryFile() {
    return Ui().MsgBox(QStringLiteral("Indicated history file does not exist! Do you want to "
                                      "create it?"),
                       FileTitle, MsgButtons::YesNo) == MsgAnswer::Yes;
}
