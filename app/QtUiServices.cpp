#include "app/QtUiServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>

namespace {
QtUiServices qtServices;
UiServices *current = &qtServices;
}  // namespace

UiServices &Ui() { return *current; }

void SetUiServices(UiServices *services) { current = services ? services : &qtServices; }

QString QtFilterFromPairs(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

MsgAnswer QtUiServices::MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                               MsgIcon icon) {
    QMessageBox box(icon == MsgIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    text);
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

std::optional<QString> QtUiServices::InputBox(const QString &prompt, const QString &title,
                                              const QString &defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString QtUiServices::ShowFileDialog(const FileDialogRequest &request, QWidget *owner) {
    QFileDialog dialog(owner, request.title, request.initialDir, QtFilterFromPairs(request.filter));
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's dialog has no read-only check box, so flag 4 needs nothing here.
    if (save && !request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void QtUiServices::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool QtUiServices::StartProgram(const QString &program, const QStringList &arguments) {
    return QProcess::startDetached(program, arguments);
}

QString QtUiServices::Environ(const QString &name) {
    return QProcessEnvironment::systemEnvironment().value(name);
}

QWidget *QtUiServices::ActiveWindow() { return QApplication::activeWindow(); }
