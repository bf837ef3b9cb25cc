#include "browser/frmDownloads.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>

#include "app/Forms.h"
#include "app/UiServices.h"

namespace {

QPointer<frmDownloads> &Window() {
    static QPointer<frmDownloads> window;
    return window;
}

QString Size(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What a row says about its download: the bytes so far and the speed while
// it runs, then how it ended.
// A download the engine cancels itself (it could not make the folder, say)
// has failed: only the Cancel button ends one as cancelled.
QString StatusText(const QWebEngineDownloadRequest &download, bool cancelledHere,
                   qint64 bytesPerSecond) {
    const qint64 received = download.receivedBytes();
    const qint64 total = download.totalBytes();
    switch (download.state()) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            return QStringLiteral("Done, ") + Size(received);
        case QWebEngineDownloadRequest::DownloadCancelled:
            if (cancelledHere) return QStringLiteral("Cancelled");
            // The engine gives such a download the user's reason.
            if (download.interruptReason() != QWebEngineDownloadRequest::NoReason &&
                download.interruptReason() != QWebEngineDownloadRequest::UserCanceled)
                return QStringLiteral("Failed: ") + download.interruptReasonString();
            return QStringLiteral("Failed: it could not be saved in ") +
                   QDir::toNativeSeparators(download.downloadDirectory());
        case QWebEngineDownloadRequest::DownloadInterrupted:
            return QStringLiteral("Failed: ") + download.interruptReasonString();
        case QWebEngineDownloadRequest::DownloadRequested:
        case QWebEngineDownloadRequest::DownloadInProgress:
            break;
    }
    QString text = Size(received);
    if (total > 0) text += QStringLiteral(" of ") + Size(total);
    if (bytesPerSecond >= 0) text += QStringLiteral(", ") + Size(bytesPerSecond) + "/s";
    return text;
}

}  // namespace

DownloadRow::DownloadRow(QWebEngineDownloadRequest *download, QWidget *parent)
    : QWidget(parent),
      download_(download),
      path_(QDir(download->downloadDirectory()).filePath(download->downloadFileName())) {
    setObjectName(QStringLiteral("downloadRow"));
    lblName = new QLabel(download->downloadFileName(), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblName->setToolTip(path_);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    cbCancel = MakeButton("cbCancel", "Cancel", this);
    cbOpen = MakeButton("cbOpen", "Open", this);
    cbOpenFolder = MakeButton("cbOpenFolder", "Open folder", this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(cbCancel);
    buttons->addWidget(cbOpen);
    buttons->addWidget(cbOpenFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblName);
    layout->addWidget(pbProgress);
    layout->addLayout(buttons);

    connect(cbCancel, &QPushButton::clicked, this, [this] {
        if (!download_) return;
        cancelledHere_ = true;
        download_->cancel();
    });
    connect(cbOpen, &QPushButton::clicked, this, [this] { Open(path_); });
    connect(cbOpenFolder, &QPushButton::clicked, this,
            [this] { Open(QFileInfo(path_).absolutePath()); });

    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadRow::Update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadRow::Update);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, &DownloadRow::Update);
    connect(download, &QObject::destroyed, this, &DownloadRow::Update);
    speedTimer_ = new QTimer(this);
    speedTimer_->setInterval(1000);
    connect(speedTimer_, &QTimer::timeout, this, &DownloadRow::MeasureSpeed);
    speedTimer_->start();
    sinceSample_.start();
    sampleBytes_ = download->receivedBytes();
    Update();
}

void DownloadRow::Update() {
    // The engine deletes a download's object only with its profile, at the
    // program's end; a row that outlives it keeps its last state.
    if (!download_) {
        speedTimer_->stop();
        cbCancel->setEnabled(false);
        return;
    }
    const qint64 received = download_->receivedBytes();
    const qint64 total = download_->totalBytes();
    const bool done = download_->state() == QWebEngineDownloadRequest::DownloadCompleted;
    const bool running = !download_->isFinished();
    if (done) {
        pbProgress->setRange(0, 100);
        pbProgress->setValue(100);
    } else if (total > 0) {
        pbProgress->setRange(0, 1000);
        pbProgress->setValue(static_cast<int>(received * 1000 / total));
    } else if (running) {
        // No size announced: the bar only shows that it runs.
        pbProgress->setRange(0, 0);
    } else {
        pbProgress->setRange(0, 100);
        pbProgress->setValue(0);
    }
    lblStatus->setText(StatusText(*download_, cancelledHere_, running ? bytesPerSecond_ : -1));
    cbCancel->setEnabled(running);
    cbOpen->setEnabled(done);
    cbOpenFolder->setEnabled(done);
    if (!running) speedTimer_->stop();
}

// The speed over the last second.
void DownloadRow::MeasureSpeed() {
    if (!download_) return;
    const qint64 elapsed = sinceSample_.restart();
    const qint64 received = download_->receivedBytes();
    if (elapsed > 0) bytesPerSecond_ = (received - sampleBytes_) * 1000 / elapsed;
    sampleBytes_ = received;
    Update();
}

// Opens a file or folder with the desktop's program for it.
void DownloadRow::Open(const QString &path) {
    if (Ui().StartProgram(QStringLiteral("xdg-open"), {path})) return;
    Ui().MsgBox(QStringLiteral("No program could be started to open \"%1\".").arg(path),
                QStringLiteral("Webvane: Downloads"), MsgButtons::Ok);
}

frmDownloads *frmDownloads::Current() { return Window(); }

DownloadRow *frmDownloads::Show(QWebEngineDownloadRequest *download) {
    if (!Window()) Window() = new frmDownloads;
    frmDownloads *window = Window();
    auto *row = new DownloadRow(download, window);
    window->rows_->insertWidget(window->rows_->count() - 1, row);
    window->show();
    window->raise();
    window->activateWindow();
    return row;
}

frmDownloads::frmDownloads() {
    setObjectName(QStringLiteral("frmDownloads"));
    setWindowTitle(QStringLiteral("Webvane: Downloads"));
    setFont(DesignFont());
    // A window of its own, not a browser window: the program ends with its
    // last browser window whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    resize(520, 360);
}
