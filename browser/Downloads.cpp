/*
 * Takes each file the web engine offers from request to final place. HandleDownloadRequest lets
 * the engine write at once into a hidden staging file and queues the download; AskWaiting then
 * settles, one download at a time, where it goes. Writing and asking may finish in either order:
 * completed_ and placed_ note which is done, and the second of the two calls MoveIntoPlace. The
 * shared DownloadState holds the downloads, the queue, what is known of each page, and a locked
 * record on disk from which a later run deletes staging files that a killed run left.
 */
#include "browser/Downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/FileLocation.h"
#include "app/Installed.h"
#include "app/UiServices.h"
#include "browser/PageQuestions.h"
#include "browser/WebBrowser.h"
#include "browser/frmDownloads.h"

namespace {

// How soon after a page's last download was placed a further one from it
// counts as one of several, when the box of the last was answered at once.
constexpr qint64 SeveralWithinMs = 2000;

DownloadState &State() { return Installed<DownloadState>::Get(); }

QList<Download *> &All() { return State().all; }

// Guarded pointers, since a download can be deleted while it still stands in the queue.
QList<QPointer<Download>> &Waiting() { return State().waiting; }

QString &LastFolder() { return State().lastFolder; }

using PageRecord = DownloadState::PageRecord;

QHash<const QWebEnginePage *, PageRecord> &Records() { return State().records; }

// The record of `page`; it is forgotten once the page shows another
// address or goes.
PageRecord &RecordOf(QWebEnginePage *page) {
    // The reference returned points into the hash, and `forget` can remove the entry whenever
    // events run. After a message box, look the record up again instead of keeping the reference.
    if (!Records().contains(page)) {
        const auto forget = [page] { Records().remove(page); };
        QObject::connect(page, &QObject::destroyed, QCoreApplication::instance(), forget);
        QObject::connect(page, &QWebEnginePage::urlChanged, QCoreApplication::instance(), forget);
    }
    return Records()[page];
}

qsizetype Utf8Size(const QString &text) { return text.toUtf8().size(); }

// `text` cut to at most `maxBytes` bytes of UTF-8, never inside a character.
QString CutToBytes(QString text, qsizetype maxBytes) {
    while (!text.isEmpty() && Utf8Size(text) > maxBytes) {
        // chop() takes one UTF-16 unit. If that was the low half of a surrogate pair, the high
        // half is now last and has to go too.
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    }
    return text;
}

bool Exists(const QString &path) {
    const QFileInfo info(path);
    // A symbolic link whose target is gone fails exists(), yet its name is taken all the same.
    return info.exists() || info.isSymLink();
}

QString SaveBoxFolder() {
    const QString last = LastFolder();
    // The folder chosen last may have been removed since, so it is checked each time.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return DownloadFolder();
}

// Where the engine writes a file while its place is asked: the folder the
// box opens in, so the move is a rename, or home where that takes no file.
QString StagingFolder() {
    const QString folder = SaveBoxFolder();
    if (QFileInfo(folder).isWritable()) return folder;
    return QDir::homePath();
}

QString StagingName(const QString &offered) {
    // The prefix is 27 bytes long, which leaves the offered name 255 - 27 - 9 = 219 bytes, so the
    // name still fits in 255 once the engine has added its 9. ClearLeftDownloadFiles recognises
    // staging files by this very pattern; change the two together.
    const QString prefix = QStringLiteral(".webvane-download-%1-")
                               .arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    // The engine adds ".download" while it writes.
    return prefix + SafeFileName(offered, 255 - Utf8Size(prefix) - 9);
}

// The record of a run: the hidden files its downloads may leave, each
// ended by a NUL (a folder's name may hold any other character).
QString RecordFolder() { return ConfigurationDirectory() + QStringLiteral("downloads/"); }

// A failed download does not count as ended: its part may still lie on disk for a resume, so its
// path has to stay in the record.
bool EndedForGood(const Download *download) {
    return download->state() == Download::State::Done ||
           download->state() == Download::State::Cancelled;
}

// Writes this run's record anew; it is made, and locked, with the first
// download.
void WriteRecord() {
    DownloadState &state = State();
    QByteArray record;
    for (const Download *download : std::as_const(state.all))
        if (!EndedForGood(download)) record += QFile::encodeName(download->StagingPath()) + '\0';
    if (state.recordFd < 0) {
        // With nothing to list, or no folder to write in, the run stays without a record, and the
        // next call tries again.
        if (record.isEmpty() || !QDir().mkpath(RecordFolder())) return;
        // The leading dot keeps the temporary name out of the "run-*" listing another copy makes.
        // mid(5) below cuts off ".run-", so ".run-Ab12Cd" becomes "run-Ab12Cd".
        QByteArray temporary = QFile::encodeName(RecordFolder() + QStringLiteral(".run-XXXXXX"));
        // O_CLOEXEC keeps programs started from here from inheriting the descriptor; one that did
        // would go on holding the lock after this run had ended.
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return;
        // Locked before it takes its name, so another copy as it starts
        // never finds it unheld.
        const QByteArray path =
            QFile::encodeName(RecordFolder() + QStringLiteral("run-") +
                              QFileInfo(QFile::decodeName(temporary)).fileName().mid(5));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::rename(temporary.constData(), path.constData()) != 0) {
            ::unlink(temporary.constData());
            ::close(fd);
            // The download itself goes on without a record.
            return;
        }
        // The descriptor stays open for the rest of the run, because the lock lasts only as long
        // as it does.
        state.recordFd = fd;
        state.recordPath = QFile::decodeName(path);
    }
    // Written over, then cut: a kill between the two leaves every name
    // that is still needed.
    if (::pwrite(state.recordFd, record.constData(), size_t(record.size()), 0) == record.size())
        (void)!::ftruncate(state.recordFd, record.size());
}

// Removes `path` if it is a plain file of this user.
void RemoveOwnFile(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at the name itself, so a symbolic link is seen as a link and left alone. A
    // file that is not there is passed over silently.
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid())
        ::unlink(name.constData());
}

// Moves `from` to `to`; with `replace` false an existing `to` is kept and
// the move fails with EEXIST. Across file systems the file is copied
// beside `to` first, so `to` is never a part of the file.
bool MoveFile(const QString &from, const QString &to, bool replace, int *error) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // With RENAME_NOREPLACE the kernel checks for `to` and renames in one step, so a file that
    // appears at the last moment is not overwritten.
    int result = renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                           replace ? 0 : RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !replace) {
        // A file system without the flag.
        if (Exists(to)) {
            *error = EEXIST;
            return false;
        }
        result = ::rename(source.constData(), target.constData());
    }
    if (result == 0) return true;
    // Only EXDEV, a target on another file system, goes on to the copy below; any other error is
    // the caller's to handle.
    if (errno != EXDEV) {
        *error = errno;
        return false;
    }
    const QFileInfo place(to);
    // The copy gets a hidden name in the target's own folder, so that the last step is again a
    // rename within one file system.
    const QString copy =
        place.absoluteDir().filePath(QStringLiteral(".%1.webvane-copy-%2")
                                         .arg(place.fileName())
                                         .arg(QRandomGenerator::system()->generate()));
    // QFile::copy gives no errno, so a failed copy is reported as EIO after whatever it left has
    // been removed.
    if (!QFile::copy(from, copy)) {
        QFile::remove(copy);
        *error = EIO;
        return false;
    }
    const QByteArray copied = QFile::encodeName(copy);
    if (renameat2(AT_FDCWD, copied.constData(), AT_FDCWD, target.constData(),
                  replace ? 0 : RENAME_NOREPLACE) != 0) {
        *error = errno;
        QFile::remove(copy);
        return false;
    }
    // The source goes last. If an earlier step fails, it is still whole under its old name.
    QFile::remove(from);
    return true;
}

// The places promised to running downloads. Their files are not there yet, so a look at the disk
// would miss them: with one "a.pdf" on its way, a second one has to become "a (1).pdf".
QStringList PathsTaken(const Download *except) {
    QStringList taken;
    for (const Download *download : std::as_const(All()))
        if (download != except && download->isRunning() && !download->filePath().isEmpty())
            taken << download->filePath();
    return taken;
}

// Any page of the program's profile, to fetch a file again when the page
// that asked for it has gone.
QWebEnginePage *AnyPage() {
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<QWebEngineView *>(widget))
            if (view->page() && view->page()->profile() == BrowserProfile()) return view->page();
    return nullptr;
}

// deleteLater() keeps the object valid for the callers that still hold it. It stays in All() until
// its destructor takes it out.
void Forget(Download *download) {
    Waiting().removeAll(download);
    download->deleteLater();
}

// Asks where to save `download`, in a save box that opens in the folder
// chosen last (else the downloads folder) and offers a free name there.
void AskWhere(Download *download) {
    const QString folder = SaveBoxFolder();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.title = QStringLiteral("Save As...");
    request.filter = QStringLiteral("All Files (*.*)|*.*");
    request.flags = 4;
    request.initialDir = folder;
    request.fileName =
        QFileInfo(FreeFilePath(folder, download->offeredName(), PathsTaken(download))).fileName();
    request.confirmOverwrite = true;
    // The save box runs an event loop in which the download can be deleted, hence the guarded
    // pointer and the check after the box closes.
    const QPointer<Download> alive(download);
    const QString path = AskForPage(
        download->page(), [&](QWidget *owner) { return Ui().ShowFileDialog(request, owner); });
    if (!alive) return;
    // Cancelled meanwhile (the program is ending): nothing to place.
    if (path.isEmpty() || download->state() == Download::State::Cancelled) {
        download->Cancel();
        Forget(download);
        return;
    }
    const QFileInfo chosen(path);
    // Remembered for the next box, and through StagingFolder also for where the next file is
    // staged.
    LastFolder() = chosen.absolutePath();
    // The box asked before an existing file is replaced.
    download->Place(chosen.absoluteFilePath(), Exists(path));
}

// There are two signs of several: the page's last download was placed less than 2000 ms ago, or
// another one from the same page is still waiting. An invalid lastPlaced means that none has been
// placed since the page's record was made.
bool IsOneOfSeveral(Download *download, QWebEnginePage *page) {
    const PageRecord &record = RecordOf(page);
    if (record.lastPlaced.isValid() &&
        record.lastPlaced.msecsTo(QDateTime::currentDateTimeUtc()) < SeveralWithinMs)
        return true;
    for (const QPointer<Download> &other : std::as_const(Waiting()))
        if (other && other != download && other->page() == page) return true;
    return false;
}

// Asks about the waiting downloads in turn. A box runs a nested event
// loop, in which further downloads arrive: they wait their turn.
void AskWaiting() {
    // A call made while a box is open returns here. The loop already running checks the queue
    // again after each download, so it also finds what arrived in between.
    bool &asking = State().asking;
    if (asking) return;
    asking = true;
    while (!Waiting().isEmpty()) {
        // Taken off the queue first, so IsOneOfSeveral compares it only with the others. The
        // pointers are guarded because the download and its page can both go while a box is open.
        const QPointer<Download> download = Waiting().takeFirst();
        if (!download || download->state() == Download::State::Cancelled) continue;
        const QPointer<QWebEnginePage> page = download->page();
        if (page && IsOneOfSeveral(download, page)) {
            // severalAllowed is unset until the person has answered. The answer then holds for the
            // page's further downloads until its record is forgotten. With a.zip, b.zip and c.zip
            // queued together from one page, a.zip brings this question and then the save box;
            // b.zip and c.zip follow into the same folder without either.
            if (!RecordOf(page).severalAllowed) {
                const bool allow =
                    Ui().MsgBox(QStringLiteral("%1 wants to download several files. Allow?")
                                    .arg(download->site()),
                                QStringLiteral("Webvane: Downloads"),
                                MsgButtons::YesNo) == MsgAnswer::Yes;
                // The box ran an event loop, so the download and the page are both checked again
                // before use.
                if (!download) continue;
                if (page) RecordOf(page).severalAllowed = allow;
                if (!allow) {
                    download->Cancel();
                    Forget(download);
                    continue;
                }
            } else if (!*RecordOf(page).severalAllowed) {
                download->Cancel();
                Forget(download);
                continue;
            }
            // Without a known folder, as with the first file of a page, this is skipped and the
            // save box below asks.
            if (page && !RecordOf(page).folder.isEmpty()) {
                const QString folder = RecordOf(page).folder;
                // Nobody was asked about this name, so it has to be a free one and may not replace
                // a file.
                download->Place(FreeFilePath(folder, download->offeredName(), PathsTaken(download)),
                                false);
            }
        }
        if (download->filePath().isEmpty()) AskWhere(download);
        // An empty path here means that the box was cancelled, in which case AskWhere has already
        // given the download up.
        if (!download || download->filePath().isEmpty()) continue;
        if (page) {
            PageRecord &record = RecordOf(page);
            // Set after the boxes are answered, so the time spent in them does not count toward
            // SeveralWithinMs.
            record.lastPlaced = QDateTime::currentDateTimeUtc();
            record.folder = QFileInfo(download->filePath()).absolutePath();
        }
        frmDownloads::Show(download);
    }
    asking = false;
}

}  // namespace

DownloadState::~DownloadState() {
    // Nothing is left of a download that has not ended, nor of one that
    // failed and could have gone on.
    for (Download *download : QList<Download *>(all)) download->Cancel();
    // The list is emptied before the deletes, because each destructor removes its download from
    // All(), which must not change under this loop.
    for (Download *download : std::exchange(all, {})) delete download;
    // The record goes while its lock is still held, so a copy starting now does not take it for
    // one left behind.
    if (recordFd >= 0) {
        ::unlink(QFile::encodeName(recordPath).constData());
        ::close(recordFd);
    }
}

// Deletes the staging files listed in records of runs that ended without cleaning up. The kernel
// drops a lock when its holder dies, so a record that can be locked here belongs to no running
// copy.
void ClearLeftDownloadFiles() {
    static const QRegularExpression staged(QStringLiteral("^\\.webvane-download-[0-9a-f]{8}-."));
    const QDir folder(RecordFolder());
    for (const QString &name : folder.entryList({QStringLiteral("run-*")}, QDir::Files)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // O_NOFOLLOW makes the open fail when the name is a symbolic link.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A record still held is that of a copy that runs.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QFile file;
        QByteArray record;
        // A QFile opened on a descriptor does not close it, so the lock lasts through file.close()
        // until ::close() below.
        if (file.open(fd, QIODevice::ReadOnly)) record = file.readAll();
        file.close();
        for (const QByteArray &entry : record.split('\0')) {
            const QString staging = QFile::decodeName(entry);
            // Since each path ends in a NUL, the last piece of the split is empty and is dropped
            // here, as is any entry whose file name is not that of a staging file.
            if (!staging.startsWith(u'/') ||
                !staged.match(QFileInfo(staging).fileName()).hasMatch())
                continue;
            // The file has its plain name once it is whole and the ".download" one while the
            // engine writes, so both are tried.
            RemoveOwnFile(staging);
            RemoveOwnFile(staging + QStringLiteral(".download"));
        }
        ::unlink(path.constData());
        ::close(fd);
    }
}

QString SafeFileName(const QString &name, int maxBytes) {
    // Only the last part of a path a server sends is a name.
    QString safe = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Format characters go as well as control ones: a right-to-left override, for one, can make a
    // name look as if it had another extension.
    for (QChar &c : safe)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == u'\0')
            c = u'_';
    safe = safe.trimmed();
    // No hidden file, and never "." or "..".
    while (safe.startsWith(u'.')) safe.remove(0, 1);
    // Reached by names such as "..." that are nothing but dots or blanks.
    if (safe.isEmpty()) safe = QStringLiteral("download");
    if (Utf8Size(safe) <= maxBytes) return safe;
    const qsizetype dot = safe.lastIndexOf(u'.');
    QString extension = dot > 0 ? safe.mid(dot) : QString();
    // An ending longer than a quarter of the limit is not kept as an extension. With 219 bytes
    // allowed that means more than 54.
    if (Utf8Size(extension) > maxBytes / 4) extension.clear();
    const QString stem = extension.isEmpty() ? safe : safe.left(dot);
    // Only the stem is shortened: 300 letters and ".pdf" with 219 bytes allowed become 215 letters
    // and ".pdf".
    return CutToBytes(stem, maxBytes - Utf8Size(extension)) + extension;
}

QString FreeFilePath(const QString &folder, const QString &name, const QStringList &taken) {
    const QDir dir(folder);
    QString path = dir.absoluteFilePath(name);
    // Only the last dot counts, so "a.tar.gz" gives "a.tar (1).gz". A dot in first place starts no
    // extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = dot > 0 ? name.left(dot) : name;
    for (int n = 1; Exists(path) || taken.contains(path); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n) + extension;
        // The stem is cut again for each number, so the name stays within 255 bytes as the suffix
        // grows.
        path = dir.absoluteFilePath(CutToBytes(stem, 255 - Utf8Size(suffix)) + suffix);
    }
    return path;
}

QString DownloadFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The desktop's setting can name a folder that does not exist; home stands in then.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

Download::Download(QWebEngineDownloadRequest *request, const QString &stagingFolder,
                   const QString &stagingName)
    : QObject(QCoreApplication::instance()),
      page_(DownloadPage(request)),
      url_(request->url()),
      id_(request->id()),
      stagingFolder_(stagingFolder),
      stagingName_(stagingName) {
    const QString suggested = request->suggestedFileName();
    offeredName_ = SafeFileName(suggested.isEmpty() ? request->downloadFileName() : suggested);
    // The address named when asking about several files: the page's where it has a host, else that
    // of the file itself.
    const QUrl origin = page_ && !page_->url().host().isEmpty() ? page_->url() : url_;
    site_ = origin.host().isEmpty() ? origin.toDisplayString() : origin.host();
    // Listed and written to the record before accept() lets the engine write, so that a run killed
    // right afterwards still leaves word of its staging file.
    All().append(this);
    WriteRecord();
    // The engine takes a folder and a name only before the request is accepted.
    request->setDownloadDirectory(stagingFolder_);
    request->setDownloadFileName(stagingName_);
    request->accept();
    Bind(request);
}

Download::~Download() { All().removeAll(this); }

// The engine's count and the size read from disk can each lag behind, so the larger one is given.
qint64 Download::receivedBytes() const { return std::max(lastReceived_, onDisk_); }

void Download::ReadProgressFromDisk() {
    if (!request_ || completed_ || !isRunning()) return;
    qint64 size = QFileInfo(StagingPath() + QStringLiteral(".download")).size();
    // The size is held to the known total, and onDisk_ never falls here: with a total of 1000, a
    // part of 1200 bytes counts as 1000. A missing file has size 0 and changes nothing.
    if (lastTotal_ > 0) size = std::min(size, lastTotal_);
    onDisk_ = std::max(onDisk_, size);
}

// A count rather than a flag, so holds can overlap; Active() stays true until the last one is
// gone.
EngineHeld::EngineHeld() { ++State().engineHeld; }

EngineHeld::~EngineHeld() { --State().engineHeld; }

bool EngineHeld::Active() { return State().engineHeld > 0; }

qint64 Download::totalBytes() const { return lastTotal_; }

QString Download::fileName() const {
    return finalPath_.isEmpty() ? offeredName_ : QFileInfo(finalPath_).fileName();
}

// This path stays the same for the life of the download, through resumes and fresh fetches too, so
// the record on disk remains right.
QString Download::StagingPath() const { return QDir(stagingFolder_).filePath(stagingName_); }

// Set state_ to Cancelled before calling this. WriteRecord lists every download that has not ended
// for good, and would otherwise list this path again.
void Download::RemoveStaged() {
    QFile::remove(StagingPath());
    QFile::remove(StagingPath() + QStringLiteral(".download"));
    WriteRecord();
}

void Download::Bind(QWebEngineDownloadRequest *request) {
    // Signals of the request it had before must no longer change this download.
    if (request_) disconnect(request_, nullptr, this, nullptr);
    request_ = request;
    onDisk_ = 0;
    const auto progress = [this] {
        if (!request_) return;
        // A request handed over again starts with nothing counted.
        if (request_->receivedBytes() > 0 || !restarting_)
            lastReceived_ = request_->receivedBytes();
        if (request_->totalBytes() > 0) lastTotal_ = request_->totalBytes();
        emit Changed();
    };
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, progress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, progress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &Download::OnStateChanged);
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
            &Download::OnStateChanged);
    if (request->totalBytes() > 0) lastTotal_ = request->totalBytes();
    if (request->receivedBytes() > 0) lastReceived_ = request->receivedBytes();
    // The request may already have moved on before the signals were connected, so its present
    // state is read once by hand.
    OnStateChanged();
}

// Takes `request` over if it carries on this download, and returns false if it is another's. It
// does so in two cases: the engine hands over a new object with the known id, or the fetch that
// Resume began arrives, which has a new id and is known by its address.
bool Download::Adopt(QWebEngineDownloadRequest *request) {
    const bool again = request->id() == id_ && request != request_;
    const bool restarted = restarting_ && request->url() == url_;
    if (!again && !restarted) return false;
    // Cleared so that the next request for the same address counts as a new download.
    restarting_ = false;
    id_ = request->id();
    // The engine is writing the file again, so Place must not move it before it is whole.
    completed_ = false;
    request->setDownloadDirectory(stagingFolder_);
    request->setDownloadFileName(stagingName_);
    request->accept();
    Bind(request);
    return true;
}

void Download::OnStateChanged() {
    // Cancelled and Done are final. Two signals lead here, so one change can bring more than one
    // call.
    if (!request_ || state_ == State::Cancelled || state_ == State::Done) return;
    switch (request_->state()) {
        case QWebEngineDownloadRequest::DownloadRequested:
            return;
        case QWebEngineDownloadRequest::DownloadInProgress:
            // A failed download comes back to life only when the engine gives no reason for an
            // interruption any more; otherwise it stays failed.
            if (state_ == State::Failed &&
                request_->interruptReason() == QWebEngineDownloadRequest::NoReason) {
                failure_.clear();
                state_ = placed_ ? State::Running : State::Waiting;
            } else if (state_ != State::Failed) {
                state_ = placed_ ? State::Running : State::Waiting;
            }
            break;
        case QWebEngineDownloadRequest::DownloadCompleted:
            // The whole file now lies at the staging path. If no place has been chosen yet it
            // waits there, and Place moves it.
            completed_ = true;
            lastReceived_ = request_->receivedBytes();
            if (placed_) return MoveIntoPlace();
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            // cancelledHere_ tells a cancel asked for through Cancel() from one the engine made by
            // itself, which is shown as a failure.
            if (cancelledHere_) {
                state_ = State::Cancelled;
                RemoveStaged();
                break;
            }
            // The engine gives a download it cancelled itself the person's
            // reason, or none.
            if (request_->interruptReason() != QWebEngineDownloadRequest::NoReason &&
                request_->interruptReason() != QWebEngineDownloadRequest::UserCanceled)
                return Fail(request_->interruptReasonString(), true);
            return Fail(QStringLiteral("it could not be saved in ") +
                            QDir::toNativeSeparators(stagingFolder_),
                        true);
        case QWebEngineDownloadRequest::DownloadInterrupted:
            return Fail(request_->interruptReasonString(), true);
    }
    emit Changed();
}

// With `resumable` false a later Cancel removes no files, so a whole file that could not be moved
// is not lost.
void Download::Fail(const QString &why, bool resumable) {
    state_ = State::Failed;
    failure_ = why;
    resumable_ = resumable;
    emit Changed();
}

void Download::Place(const QString &path, bool replace) {
    finalPath_ = path;
    replace_ = replace;
    placed_ = true;
    // Only Waiting turns into Running. A download that failed while the box was open stays failed,
    // but keeps its place for a resume.
    if (state_ == State::Waiting) state_ = State::Running;
    if (completed_) return MoveIntoPlace();
    emit Changed();
}

// The whole file goes to its place. A file that has come to stand there
// meanwhile, unasked, is kept: this one takes a free name beside it.
void Download::MoveIntoPlace() {
    const QFileInfo place(finalPath_);
    QString to = finalPath_;
    int error = 0;
    while (!MoveFile(StagingPath(), to, replace_, &error)) {
        // If "a.pdf" has turned up meanwhile, the next try is "a (1).pdf", and so on until a name
        // is free at the moment of the move.
        if (error == EEXIST && !replace_) {
            to = FreeFilePath(place.absolutePath(), place.fileName(), PathsTaken(this));
            continue;
        }
        // The file stays whole, beside where it was written, under its own
        // name.
        const QString kept =
            FreeFilePath(stagingFolder_, QFileInfo(finalPath_).fileName(), PathsTaken(this));
        // The message is put together before the second MoveFile, which may overwrite `error`.
        QString why = QStringLiteral("it could not be saved in %1 (%2)")
                          .arg(QDir::toNativeSeparators(place.absolutePath()),
                               QString::fromLocal8Bit(std::strerror(error)));
        if (MoveFile(StagingPath(), kept, false, &error)) {
            // From here on the download stands for the file where it was kept.
            finalPath_ = kept;
            why += QStringLiteral("; it is kept as ") + QDir::toNativeSeparators(kept);
        }
        return Fail(why, false);
    }
    finalPath_ = to;
    // Done is set first, so that WriteRecord leaves this download out.
    state_ = State::Done;
    WriteRecord();
    emit Changed();
}

void Download::Cancel() {
    if (!isRunning() && state_ != State::Failed) return;
    // Set before cancel(), whose state change may be signalled at once; OnStateChanged would
    // otherwise take it for a failure of the engine.
    cancelledHere_ = true;
    restarting_ = false;
    if (request_ && !request_->isFinished()) request_->cancel();
    if (state_ == State::Failed && !resumable_) {
        // What could not be moved stays where it was kept.
        state_ = State::Cancelled;
        emit Changed();
        return;
    }
    // The engine's signal may have done all this already, and doing it twice does no harm. If the
    // signal comes later, OnStateChanged returns at once because of this state.
    state_ = State::Cancelled;
    RemoveStaged();
    emit Changed();
}

void Download::Resume() {
    if (!canResume()) return;
    failure_.clear();
    state_ = placed_ ? State::Running : State::Waiting;
    emit Changed();
    // An interrupted request can be taken up by the engine where it stopped. Anything else is
    // fetched again from the start below.
    if (request_ && request_->state() == QWebEngineDownloadRequest::DownloadInterrupted &&
        !request_->isFinished()) {
        request_->resume();
        return;
    }
    // The page that asked comes first; any other page of the profile will do once that one is
    // gone.
    QWebEnginePage *page = page_ ? page_.data() : AnyPage();
    if (!page) return Fail(QStringLiteral("no page is left to fetch it again"), false);
    // The new fetch starts from nothing, so the old part and both counts are cleared.
    QFile::remove(StagingPath() + QStringLiteral(".download"));
    restarting_ = true;
    lastReceived_ = 0;
    onDisk_ = 0;
    // Noted as if the page had gone there, so DownloadPage finds this page for the request to
    // come. That request is then taken over by Adopt through restarting_ and url_.
    NoteNavigation(page, url_);
    page->download(url_, stagingName_);
}

namespace {

// The latest navigations of the program's pages, newest last.
QList<QPair<QUrl, QPointer<QWebEnginePage>>> &Navigations() { return State().navigations; }
constexpr qsizetype KeptNavigations = 256;

}  // namespace

void NoteNavigation(QWebEnginePage *page, const QUrl &url) {
    auto &navigations = Navigations();
    // The page's and the frames' interceptor note the same address.
    navigations.removeIf([page, &url](const auto &entry) {
        // Dropping the older entry and adding the address anew also makes it the latest. Entries
        // of pages that have gone are cleared out on the way.
        return entry.second.isNull() || (entry.second == page && entry.first == url);
    });
    // At 256 entries the oldest makes room. A download from an address that has dropped out is
    // treated as having no page.
    if (navigations.size() >= KeptNavigations) navigations.removeFirst();
    navigations.append({url, page});
}

// Searched from the newest, so if two pages went to the same address the later one is taken. Null
// means that no page is known; AskWaiting then skips the question about several files.
QWebEnginePage *DownloadPage(const QWebEngineDownloadRequest *request) {
    const auto &navigations = Navigations();
    for (auto entry = navigations.crbegin(); entry != navigations.crend(); ++entry)
        if (entry->second && entry->first == request->url()) return entry->second;
    return nullptr;
}

void HandleDownloadRequest(QWebEngineDownloadRequest *request) {
    // Existing downloads are asked first, since a resumed one arrives as a new request and must
    // not be queued a second time.
    for (Download *download : std::as_const(All()))
        if (download->Adopt(request)) return;
    const QString suggested = request->suggestedFileName();
    auto *download =
        new Download(request, StagingFolder(),
                     StagingName(suggested.isEmpty() ? request->downloadFileName() : suggested));
    Waiting().append(download);
    // Put off until the event loop runs again, so no box opens inside the engine's own call, and
    // requests that arrive together are all queued before the first question.
    QTimer::singleShot(0, QCoreApplication::instance(), &AskWaiting);
}

QList<Download *> PlacedDownloads() {
    QList<Download *> placed;
    for (Download *download : std::as_const(All()))
        if (!download->filePath().isEmpty()) placed << download;
    return placed;
}

int RunningDownloadCount() {
    int running = 0;
    for (const Download *download : std::as_const(All())) running += download->isRunning();
    return running;
}

void CancelRunningDownloads() {
    // Works on a copy, because Cancel emits Changed and what listens to it may alter the list.
    for (Download *download : QList<Download *>(All()))
        if (download->isRunning()) download->Cancel();
}

void ForgetEndedDownloads() {
    // Works on a copy, because each delete takes the download out of All().
    for (Download *download : QList<Download *>(All()))
        if (!download->isRunning() && !download->filePath().isEmpty()) {
            // A failed one that could go on is given up: its part goes.
            if (download->state() == Download::State::Failed) download->Cancel();
            delete download;
        }
}

void OpenWithDesktop(const QString &path) {
    Ui().StartWatchedProgram(QStringLiteral("xdg-open"), {path}, [path](const ProgramEnd &end) {
        if (end.started && !end.crashed && end.exitCode == 0) return;
        // What xdg-open itself printed is shown first; the texts below fill in when it printed
        // nothing. If it never started, the start error is shown instead.
        QString why = end.errorOutput;
        if (!end.started) {
            why = QStringLiteral("xdg-open could not be started: ") + end.startError;
        } else if (end.crashed) {
            if (why.isEmpty()) why = QStringLiteral("xdg-open crashed.");
        } else if (why.isEmpty()) {
            switch (end.exitCode) {
                case 2:
                    why = QStringLiteral("It does not exist.");
                    break;
                case 3:
                    why = QStringLiteral("No program for it was found.");
                    break;
                case 4:
                    why = QStringLiteral("The program for it failed.");
                    break;
                default:
                    why = QStringLiteral("xdg-open ended with code %1.").arg(end.exitCode);
            }
        }
        Ui().MsgBox(QStringLiteral("Nothing could open \"%1\".\n%2")
                        .arg(QDir::toNativeSeparators(path), why),
                    QStringLiteral("Webvane: Downloads"), MsgButtons::Ok, MsgIcon::Critical);
    });
}

// Runs `end` at once when nothing is running or the person chooses to quit. Otherwise the
// downloads window is shown, and `end` runs when the last download stops.
void EndAfterDownloads(std::function<void()> end) {
    const int running = RunningDownloadCount();
    if (running == 0) return end();
    const QString text =
        running == 1
            ? QStringLiteral("1 download is still running. Cancel it and quit?")
            : QStringLiteral("%1 downloads are still running. Cancel them and quit?").arg(running);
    if (Ui().MsgBox(text, QStringLiteral("Webvane: Downloads"), MsgButtons::QuitWait) ==
        MsgAnswer::Quit) {
        CancelRunningDownloads();
        return end();
    }
    frmDownloads::ShowWindow();
    // Each connection below holds its own copy of `check`, so the flag is shared between them.
    // Without it, a Changed that came after the end would run `end` again.
    auto ended = std::make_shared<bool>(false);
    const auto check = [end, ended] {
        if (*ended || RunningDownloadCount() > 0) return;
        *ended = true;
        end();
    };
    for (Download *download : std::as_const(All()))
        QObject::connect(download, &Download::Changed, QCoreApplication::instance(), check);
    // The last download may have ended while the box was open, and then no further Changed would
    // come to start `end`.
    check();
}
