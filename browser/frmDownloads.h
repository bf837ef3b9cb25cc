#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "browser/Downloads.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

// One download in the downloads window: its file name, a progress bar, the
// bytes and speed or how it ended, and Cancel, Resume, Open and Open folder.
class DownloadRow : public QWidget {
    Q_OBJECT
public:
    DownloadRow(Download *download, QWidget *parent);

    // The file the download writes.
    QString FilePath() const;
    Download *download() const { return download_; }

    QLabel *lblName = nullptr;
    QProgressBar *pbProgress = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cbCancel = nullptr, *cbResume = nullptr, *cbOpen = nullptr,
                *cbOpenFolder = nullptr;

private:
    void Update();
    void MeasureSpeed();

    QPointer<Download> download_;
    QTimer *speedTimer_ = nullptr;
    Download::State shownState_ = Download::State::Waiting;
    QElapsedTimer sinceSample_;
    qint64 sampleBytes_ = 0;
    qint64 bytesPerSecond_ = -1;  // not measured yet
};

// The "Webvane: Downloads" window: every download of this run, newest last,
// and Clear, which takes the ended ones off the list. Closing it only hides
// it; downloads go on, and the next one or Ctrl+Shift+Y shows it again.
class frmDownloads : public QWidget {
    Q_OBJECT
public:
    // The window, made when first needed; nullptr before that.
    static frmDownloads *Current();
    // Adds a row for `download`, which has its place, and shows the window
    // in front.
    static DownloadRow *Show(Download *download);
    // Shows the window in front with this run's downloads.
    static frmDownloads *ShowWindow();

    QPushButton *cbClear = nullptr;

private:
    frmDownloads();
    DownloadRow *AddRow(Download *download);

    QVBoxLayout *rows_ = nullptr;
};
