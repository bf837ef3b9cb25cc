#include "app/QtUiServices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/Boxes.h"
#include "app/Forms.h"
#include "app/Installed.h"

namespace {
// The services a test installed in place of the program's.
UiServices *installed = nullptr;
// A window at least this wide shows its whole title: the text, with a
// quarter more for a title-bar font larger than the program's, and room for
// the frame's buttons.
int WidthForTitle(const QString &title) {
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) * 5 / 4 + 128;
}

// A line end written as CR LF, LF CR, or a lone CR or LF is one line break:
// a label would show a CR beside an LF as a second, empty line.
QString OneBreakPerLineEnd(const QString &text) {
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            lines += c;
            continue;
        }
        lines += u'\n';
        if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') &&
            text[i + 1] != c)
            ++i;
    }
    return lines;
}

// Where the n-th line break of `text` is, counted from its start or from its
// end; -1 when it has fewer.
qsizetype NthBreak(const QString &text, qsizetype n, bool fromEnd) {
    qsizetype at = fromEnd ? text.size() : -1;
    for (qsizetype i = 0; i < n; ++i) {
        // A negative start would have lastIndexOf search from the end again.
        if (fromEnd && at == 0) return -1;
        at = fromEnd ? text.lastIndexOf(u'\n', at - 1) : text.indexOf(u'\n', at + 1);
        if (at < 0) return -1;
    }
    return at;
}

// A message quoting a long line or many lines of a broken file would make
// the box taller than the screen, its button out of reach: such a text is
// shown with its middle left out, its start and its end as they are.
QString FitForScreen(const QString &text) {
    constexpr qsizetype KeepChars = 600;  // at each end
    constexpr qsizetype KeepLines = 12;   // line breaks at each end
    if (text.size() <= 2 * KeepChars && text.count(u'\n') <= 2 * KeepLines) return text;
    QString head = text.left(KeepChars);
    if (const qsizetype cut = NthBreak(head, KeepLines, false); cut >= 0) head.truncate(cut);
    QString tail = text.right(KeepChars);
    if (const qsizetype cut = NthBreak(tail, KeepLines, true); cut >= 0) tail.remove(0, cut + 1);
    return head + QStringLiteral(" \u2026 ") + tail;
}

}  // namespace

UiServices &Ui() { return installed ? *installed : Installed<QtUiServices>::Get(); }

void SetUiServices(UiServices *services) { installed = services; }

QString QtFilterFromPairs(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // Every file, also one without a dot in its name.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        entries << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

MsgAnswer QtUiServices::MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                               MsgIcon icon) {
    // On the heap: the window it belongs to may be unloaded meanwhile and
    // take it along, which answers it as cancelled.
    const QPointer<QMessageBox> box =
        new QMessageBox(icon == MsgIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                        title, FitForScreen(OneBreakPerLineEnd(text)));
    // The text can quote a line of a file: it is shown as it stands.
    box->setTextFormat(Qt::PlainText);
    QPushButton *go = nullptr;  // Leave or Quit
    QPushButton *refuseRest = nullptr;
    if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
    } else if (buttons == MsgButtons::YesNoDefaultNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else if (buttons == MsgButtons::YesNoRefuseRest) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        refuseRest = box->addButton(QStringLiteral("Refuse All from This Page"),
                                    QMessageBox::DestructiveRole);
    } else if (buttons == MsgButtons::LeaveStay || buttons == MsgButtons::QuitWait) {
        const bool leaving = buttons == MsgButtons::LeaveStay;
        go = box->addButton(leaving ? QStringLiteral("Leave") : QStringLiteral("Quit"),
                            QMessageBox::AcceptRole);
        // Enter and Escape keep the page and what was typed into it, or the
        // program and its downloads.
        QPushButton *stay = box->addButton(
            leaving ? QStringLiteral("Stay") : QStringLiteral("Wait"), QMessageBox::RejectRole);
        box->setDefaultButton(stay);
        box->setEscapeButton(stay);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        grid->addItem(new QSpacerItem(WidthForTitle(title), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    // A box cancelled or gone with its window has no button clicked: it gets
    // No, Stay or Wait.
    RunBox(box);
    QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    const QMessageBox::StandardButton standard =
        clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
    delete box.data();
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (buttons == MsgButtons::LeaveStay)
        return clicked && clicked == go ? MsgAnswer::Leave : MsgAnswer::Stay;
    if (buttons == MsgButtons::QuitWait)
        return clicked && clicked == go ? MsgAnswer::Quit : MsgAnswer::Wait;
    if (clicked && clicked == refuseRest) return MsgAnswer::RefuseRest;
    return standard == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

std::optional<QString> QtUiServices::InputBox(const QString &prompt, const QString &title,
                                              const QString &defaultText) {
    const QPointer<QInputDialog> dialog = new QInputDialog;
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(defaultText);
    // Wide enough for the title and for an address to be read as it is typed.
    constexpr int AddressWidth = 400;
    if (auto *field = dialog->findChild<QLineEdit *>())
        field->setMinimumWidth(std::max(WidthForTitle(title), AddressWidth));
    const bool accepted = RunBox(dialog) && dialog->result() == QDialog::Accepted;
    const std::optional<QString> text =
        accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt;
    delete dialog.data();
    return text;
}

QString QtUiServices::ShowFileDialog(const FileDialogRequest &request, QWidget *owner) {
    // On the heap: an owner deleted while the dialog is open takes the dialog
    // with it, which then counts as cancelled.
    const QPointer<QFileDialog> dialog = new QFileDialog(owner, request.title, request.initialDir,
                                                         QtFilterFromPairs(request.filter));
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The descriptions name their patterns themselves.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Qt's dialog has no read-only check box, so flag 4 needs nothing here.
    if (save && !request.confirmOverwrite) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
    const bool accepted = RunBox(dialog) && dialog->result() == QDialog::Accepted;
    if (!dialog) return QString();
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    return accepted && !files.isEmpty() ? files.first() : QString();
}

PageDialogAnswer QtUiServices::PageDialog(const PageDialogRequest &request, QWidget *owner) {
    // On the heap and parented to the owner: it stays above its window, and
    // an owner unloaded meanwhile takes it along (closed, it is cancelled).
    // Not modal, so the window's close, the other windows and the tray stay
    // at the person's hand while a page holds its dialog open.
    const QPointer<QDialog> dialog = new QDialog(owner, FixedDialogFlags);
    dialog->setObjectName(QStringLiteral("pageDialog"));
    dialog->setWindowTitle(request.title);
    auto *text = new QLabel(FitForScreen(OneBreakPerLineEnd(request.text)), dialog);
    text->setObjectName(QStringLiteral("lblText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    QLineEdit *field = nullptr;
    if (request.kind == PageDialogRequest::Kind::Prompt) {
        field = new QLineEdit(request.defaultText, dialog);
        field->setObjectName(QStringLiteral("tbText"));
        layout->addWidget(field);
    }
    QCheckBox *stop = nullptr;
    if (request.offerStop) {
        stop = new QCheckBox(QStringLiteral("Stop this page's dialogs"), dialog);
        stop->setObjectName(QStringLiteral("cStopDialogs"));
        layout->addWidget(stop);
    }
    auto *buttons = new QDialogButtonBox(request.kind == PageDialogRequest::Kind::Alert
                                             ? QDialogButtonBox::Ok
                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(std::max(WidthForTitle(request.title), 320));
    PageDialogAnswer answer;
    answer.accepted = RunBox(dialog, false) && dialog->result() == QDialog::Accepted;
    if (!dialog) return answer;
    if (field) answer.text = field->text();
    answer.stop = stop && stop->isChecked();
    delete dialog.data();
    return answer;
}

void QtUiServices::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool QtUiServices::StartProgram(const QString &program, const QStringList &arguments) {
    return QProcess::startDetached(program, arguments);
}

namespace {

// A program started by StartWatchedProgram, until it ends: its end is seen
// through a process file descriptor (where the system has none, by asking
// every fifth of a second), and its standard error goes to a file
// in memory, read once it has ended (a pipe would break the program, or
// one it started, writing there after this one has gone). The application
// owns it; gone first, it lets the program run on.
class WatchedProgram : public QObject {
public:
    WatchedProgram(pid_t pid, int processFd, int errorFd,
                   std::function<void(const ProgramEnd &)> ended)
        : QObject(QCoreApplication::instance()),
          pid_(pid),
          processFd_(processFd),
          errorFd_(errorFd),
          ended_(std::move(ended)) {
        if (processFd_ >= 0) {
            auto *notifier = new QSocketNotifier(processFd_, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
                notifier->setEnabled(false);
                int status = 0;
                if (::waitpid(pid_, &status, 0) == pid_) Ended(status);
            });
            return;
        }
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
            timer->stop();
            Ended(status);
        });
        timer->start(200);
    }
    ~WatchedProgram() override {
        if (processFd_ >= 0) ::close(processFd_);
        ::close(errorFd_);
    }

private:
    void Ended(int status) {
        ProgramEnd end;
        end.crashed = !WIFEXITED(status);
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        QByteArray error(4096, Qt::Uninitialized);
        const ssize_t read = ::pread(errorFd_, error.data(), size_t(error.size()), 0);
        error.resize(std::max<ssize_t>(read, 0));
        end.errorOutput = QString::fromLocal8Bit(error).trimmed();
        deleteLater();
        std::exchange(ended_, nullptr)(end);
    }

    pid_t pid_;
    int processFd_, errorFd_;
    std::function<void(const ProgramEnd &)> ended_;
};

}  // namespace

void QtUiServices::StartWatchedProgram(const QString &program, const QStringList &arguments,
                                       std::function<void(const ProgramEnd &)> ended) {
    const auto failed = [&ended](int error) {
        ProgramEnd end;
        end.started = false;
        end.startError = QString::fromLocal8Bit(std::strerror(error));
        ended(end);
    };
    const int errorFd = ::memfd_create("webvane-program-errors", MFD_CLOEXEC);
    if (errorFd < 0) return failed(errno);
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments) words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, errorFd, STDERR_FILENO);
    // A session of its own, with the signals as a program starts with them
    // (the engine blocks or ignores some in this one).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ::close(errorFd);
        return failed(error);
    }
    new WatchedProgram(pid, int(::syscall(SYS_pidfd_open, pid, 0)), errorFd, std::move(ended));
}

QString QtUiServices::Environ(const QString &name) {
    return QProcessEnvironment::systemEnvironment().value(name);
}

QWidget *QtUiServices::ActiveWindow() { return QApplication::activeWindow(); }
