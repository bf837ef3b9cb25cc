#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

class QWebEngineDownloadRequest;

// A name a server gave, made fit for the file system: control characters
// and slashes become "_", a name that is empty or only dots becomes
// "download", and a name longer than `maxBytes` bytes of UTF-8 is shortened
// in its stem, its extension kept.
QString SafeFileName(const QString &name, int maxBytes = 255);

// `name` in `folder`, or where a file of that name exists there (or is in
// `taken`) the first free "stem (N).ext".
QString FreeFilePath(const QString &folder, const QString &name,
                     const QStringList &taken = QStringList());

// The desktop's downloads folder where it exists, else the home folder.
QString DownloadFolder();

// One file a page sent to be saved, from the request until it ends. The
// engine writes it under a hidden name in the folder the save box opened
// in, while the box is still open, and it is moved to the place the person
// chose once it is whole. When the engine hands over a new request for the
// same file (it retries after a network error, or Resume starts it again)
// the same download goes on with it.
class frmDownloads;

class Download : public QObject {
    Q_OBJECT
public:
    enum class State { Waiting, Running, Done, Cancelled, Failed };

    State state() const { return state_; }
    qint64 receivedBytes() const;
    qint64 totalBytes() const;
    // Why it failed, as the engine or the file system says.
    QString failure() const { return failure_; }
    // Where the file goes (or went) once whole.
    QString filePath() const { return finalPath_; }
    QString fileName() const;
    bool isRunning() const { return state_ == State::Waiting || state_ == State::Running; }
    // The hidden file the engine writes it to (with ".download" while it
    // writes).
    QString StagingPath() const;
    bool canResume() const { return state_ == State::Failed && !failure_.isEmpty() && resumable_; }
    // While the engine is held (EngineHeld), the bytes so far are read from
    // the part file the engine goes on writing.
    void ReadProgressFromDisk();

    // Stops it for good; nothing of the file is left.
    void Cancel();
    // Goes on with a failed download: where it broke off when the server
    // allows it, else from the start, into the same file.
    void Resume();

    // Called by the request handling.
    Download(QWebEngineDownloadRequest *request, const QString &stagingFolder,
             const QString &stagingName);
    ~Download() override;
    bool Adopt(QWebEngineDownloadRequest *request);
    void Place(const QString &path, bool replace);
    QWebEnginePage *page() const { return page_; }
    QString site() const { return site_; }
    QString offeredName() const { return offeredName_; }

signals:
    void Changed();

private:
    void Bind(QWebEngineDownloadRequest *request);
    void OnStateChanged();
    void MoveIntoPlace();
    void Fail(const QString &why, bool resumable);
    void RemoveStaged();

    QPointer<QWebEngineDownloadRequest> request_;
    QPointer<QWebEnginePage> page_;
    QUrl url_;
    QString site_;
    quint32 id_ = 0;
    QString stagingFolder_, stagingName_;
    QString offeredName_;
    QString finalPath_;
    bool placed_ = false;
    bool replace_ = false;
    bool completed_ = false;      // the engine has the whole file (staged)
    bool cancelledHere_ = false;  // by Cancel
    bool restarting_ = false;     // a new request for the same address is expected
    bool resumable_ = false;
    State state_ = State::Waiting;
    QString failure_;
    qint64 lastReceived_ = 0, lastTotal_ = -1;
    qint64 onDisk_ = 0;  // the part file's size, read while the engine is held
};

// While one lives, the engine waits inside a call of its own for the
// person's answer (a page's script dialog, the log-in box, a file chooser):
// it runs none of its tasks until the call returns, download progress and
// endings included, while it goes on writing the files on another thread.
class EngineHeld {
public:
    EngineHeld();
    ~EngineHeld();
    EngineHeld(const EngineHeld &) = delete;
    EngineHeld &operator=(const EngineHeld &) = delete;
    static bool Active();
};

// The downloads of the run and what their questions keep; the composition
// root owns it. It is not reset between tests: downloads end through
// CancelRunningDownloads and ForgetEndedDownloads.
struct DownloadState {
    // The downloads still known go with it, before the profile and the
    // application object.
    ~DownloadState();
    // What a page's downloads have had so far.
    struct PageRecord {
        QDateTime lastPlaced;
        std::optional<bool> severalAllowed;
        QString folder;  // where its last one was placed
    };
    QList<Download *> all;
    QList<QPointer<Download>> waiting;
    // The folder the person chose last in a save box of this run.
    QString lastFolder;
    QHash<const QWebEnginePage *, PageRecord> records;
    bool asking = false;
    int engineHeld = 0;
    // The record of the hidden files this run's downloads may leave, held
    // locked while the run lasts; -1 before the first download.
    int recordFd = -1;
    QString recordPath;
    // The latest navigations of the program's pages, newest last.
    QList<QPair<QUrl, QPointer<QWebEnginePage>>> navigations;
    // The downloads window, made with the first download shown.
    QPointer<frmDownloads> window;
};

// Takes a download the engine was asked for: accepts it at once (the
// engine cannot wait for a box without holding every download up) and asks
// where to save it from the event loop. Several from one page ask once
// whether the page may download several files.
void HandleDownloadRequest(QWebEngineDownloadRequest *request);

// Removes the hidden files of downloads that a run of the program left when
// it was killed or crashed: each run records its own in the configuration
// directory, in a record held locked while it runs. Only a record no
// running copy holds is read, and of its files only those of the program's
// own naming and of this user.
void ClearLeftDownloadFiles();

// The downloads of this run that have a place, oldest first.
QList<Download *> PlacedDownloads();
// Downloads placed and not yet ended.
int RunningDownloadCount();
// Cancels every download not yet ended, placed or still waiting for its
// place; none leaves a file behind.
void CancelRunningDownloads();
// Forgets the ended downloads (the downloads window's Clear).
void ForgetEndedDownloads();

// The engine names a download's page through a pointer that is null once
// the page has gone, and QWebEngineDownloadRequest::page() of Qt 6.4 reads
// it without a check, so the program never asks it. Instead its pages note
// what they navigate to and what their frames request, frames, redirects
// and links with a download attribute included (NoteNavigation), and a
// download belongs to the page that last asked for its address while that
// page lives (DownloadPage); one that no living page asked for belongs to
// no page.
void NoteNavigation(QWebEnginePage *page, const QUrl &url);
QWebEnginePage *DownloadPage(const QWebEngineDownloadRequest *request);

// Opens a file or folder with the desktop's program for it (xdg-open). When
// nothing could open it, a box says so with the reason.
void OpenWithDesktop(const QString &path);

// Ends the program through `end` once no download runs. With downloads
// running it asks first: Quit cancels them (no file is left of them) and
// ends; Wait shows the downloads window and ends once the last has ended.
void EndAfterDownloads(std::function<void()> end);
