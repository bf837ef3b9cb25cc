#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWebEngineDownloadRequest;

// One download in the downloads window: its file name, a progress bar, the
// bytes and speed or how it ended, and Cancel, Open and Open folder.
class DownloadRow : public QWidget {
    Q_OBJECT
public:
    DownloadRow(QWebEngineDownloadRequest *download, QWidget *parent);

    // The file the download writes.
    QString FilePath() const { return path_; }

    QLabel *lblName = nullptr;
    QProgressBar *pbProgress = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cbCancel = nullptr, *cbOpen = nullptr, *cbOpenFolder = nullptr;

private:
    void Update();
    void MeasureSpeed();
    void Open(const QString &path);

    QPointer<QWebEngineDownloadRequest> download_;
    QString path_;
    QTimer *speedTimer_ = nullptr;
    QElapsedTimer sinceSample_;
    qint64 sampleBytes_ = 0;
    qint64 bytesPerSecond_ = -1;  // not measured yet
    bool cancelledHere_ = false;  // by the Cancel button
};

// The "Webvane: Downloads" window: every download of this run, newest last.
// Closing it only hides it; downloads go on, and the next one shows it again.
class frmDownloads : public QWidget {
    Q_OBJECT
public:
    // The window, made when first needed; nullptr before that.
    static frmDownloads *Current();
    // Adds a row for `download`, which has been accepted, and shows the
    // window in front.
    static DownloadRow *Show(QWebEngineDownloadRequest *download);

private:
    frmDownloads();

    QVBoxLayout *rows_ = nullptr;
};
