/*
 * Shows the run's downloads as a scrolling list, one row of progress, status and buttons each. The
 * window is made when first needed and filled from PlacedDownloads(); later downloads come in one
 * by one through Show(). A row refreshes along two paths, a one-second timer that also measures
 * speed and the download's change signal, and both end in Update(), which in turn starts and stops
 * that timer. Rows hold their download by a guarded pointer and delete themselves when it is
 * destroyed.
 */
#include "browser/frmDownloads.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Forms.h"
#include "app/Installed.h"
#include "app/UiServices.h"
#include "browser/Downloads.h"

namespace {

// Returned by reference so that ShowWindow() can store the new window in the shared state. The
// guarded pointer turns null by itself if the window is destroyed.
QPointer<frmDownloads> &Window() { return Installed<DownloadState>::Get().window; }

// A progress bar without the style's moving stripes, which would repaint
// it some fifty times a second while a download runs.
class StillProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void initStyleOption(QStyleOptionProgressBar *option) const override {
        QProgressBar::initStyleOption(option);
        // Styles attach their animation to this object; without it the bar is drawn still. The
        // base call fills the field in, so it has to be cleared afterwards.
        option->styleObject = nullptr;
    }
};

// Units step by 1024 with one decimal: 1536 bytes read "1.5 kB" in an English locale.
QString Size(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What a row says about its download: the bytes so far and the speed while
// it runs, then how it ended.
QString StatusText(const Download &download, qint64 bytesPerSecond) {
    switch (download.state()) {
        case Download::State::Done:
            return QStringLiteral("Done, ") + Size(download.receivedBytes());
        case Download::State::Cancelled:
            return QStringLiteral("Cancelled");
        case Download::State::Failed:
            return QStringLiteral("Failed: ") + download.failure();
        case Download::State::Waiting:
        case Download::State::Running:
            break;
    }
    // With 1536 of 3072 bytes at 512 a second this gives "1.5 kB of 3.0 kB, 512 bytes/s". An
    // unknown total or a negative speed drops its part; a speed of 0 is shown.
    QString text = Size(download.receivedBytes());
    if (download.totalBytes() > 0) text += QStringLiteral(" of ") + Size(download.totalBytes());
    if (bytesPerSecond >= 0) text += QStringLiteral(", ") + Size(bytesPerSecond) + "/s";
    return text;
}

}  // namespace

DownloadRow::DownloadRow(Download *download, QWidget *parent)
    : QWidget(parent), download_(download) {
    setObjectName(QStringLiteral("downloadRow"));
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    // File names are shown literally; a label left to detect the format could take one with tags
    // in it for rich text.
    lblName->setTextFormat(Qt::PlainText);
    pbProgress = new StillProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    // A new text lays out only the label, not the whole list.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cbCancel = MakeButton("cbCancel", "Cancel", this);
    cbResume = MakeButton("cbResume", "Resume", this);
    cbOpen = MakeButton("cbOpen", "Open", this);
    cbOpenFolder = MakeButton("cbOpenFolder", "Open folder", this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(cbCancel);
    buttons->addWidget(cbResume);
    buttons->addWidget(cbOpen);
    buttons->addWidget(cbOpenFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblName);
    layout->addWidget(pbProgress);
    layout->addLayout(buttons);

    connect(cbCancel, &QPushButton::clicked, this, [this] {
        // The pointer is null between the download's destruction and the row's own deferred
        // deletion.
        if (download_) download_->Cancel();
    });
    connect(cbResume, &QPushButton::clicked, this, [this] {
        if (download_) download_->Resume();
    });
    connect(cbOpen, &QPushButton::clicked, this, [this] { OpenWithDesktop(FilePath()); });
    connect(cbOpenFolder, &QPushButton::clicked, this,
            [this] { OpenWithDesktop(QFileInfo(FilePath()).absolutePath()); });

    // Progress and speed are shown once a second, with the speed
    // measurement: each showing costs a repaint of the row. A change of
    // state shows at once.
    connect(download, &Download::Changed, this, [this] {
        // Update() records the state it showed, so a change in bytes alone stops here and waits
        // for the next timer tick.
        if (download_ && download_->state() != shownState_) Update();
    });
    connect(download, &QObject::destroyed, this, &QObject::deleteLater);
    speedTimer_ = new QTimer(this);
    speedTimer_->setInterval(1000);
    connect(speedTimer_, &QTimer::timeout, this, &DownloadRow::MeasureSpeed);
    speedTimer_->start();
    sinceSample_.start();
    // Bytes already received when the row is made are the baseline, so they don't count as speed.
    // Update() comes last because it uses the timer, and it stops it again if the download isn't
    // running.
    sampleBytes_ = download->receivedBytes();
    Update();
}

QString DownloadRow::FilePath() const { return download_ ? download_->filePath() : QString(); }

void DownloadRow::Update() {
    if (!download_) return;
    const Download &download = *download_;
    shownState_ = download.state();
    lblName->setText(download.fileName());
    lblName->setToolTip(QDir::toNativeSeparators(download.filePath()));
    const qint64 received = download.receivedBytes();
    const qint64 total = download.totalBytes();
    const bool done = download.state() == Download::State::Done;
    const bool running = download.isRunning();
    // Tested before the total, so a finished download whose size was not announced also gets a
    // full bar.
    if (done) {
        pbProgress->setRange(0, 100);
        pbProgress->setValue(100);
    } else if (total > 0) {
        // 500 of 2000 bytes give 500 * 999 / 2000 = 249, and all 2000 give 999. The min keeps the
        // value in range when more arrives than was announced.
        pbProgress->setRange(0, 1000);
        // Full only once it is in its place.
        pbProgress->setValue(static_cast<int>(std::min(received, total) * 999 / total));
    } else if (running) {
        // No size announced: the bar only shows that it runs.
        pbProgress->setRange(0, 0);
    } else {
        // An empty range would show a busy bar, which is wrong for a download that isn't running.
        pbProgress->setRange(0, 100);
        pbProgress->setValue(0);
    }
    lblStatus->setText(StatusText(download, running ? bytesPerSecond_ : -1));
    lblStatus->setToolTip(lblStatus->text());
    cbCancel->setEnabled(running);
    cbResume->setVisible(download.canResume());
    cbOpen->setEnabled(done);
    cbOpenFolder->setEnabled(done);
    // Running again after a stop, as on Resume: the sample starts afresh, so neither the pause nor
    // the earlier bytes enter the next speed.
    if (running && !speedTimer_->isActive()) {
        bytesPerSecond_ = -1;
        sampleBytes_ = received;
        sinceSample_.restart();
        speedTimer_->start();
    }
    if (!running) speedTimer_->stop();
}

// The speed over the last second.
void DownloadRow::MeasureSpeed() {
    if (!download_) return;
    // Has to come before receivedBytes() is read below, so that this sample counts what it brings
    // in.
    if (EngineHeld::Active()) download_->ReadProgressFromDisk();
    // Restarting returns the real interval, as ticks can be late: 3000000 bytes in 1500 ms give
    // 2000000 a second. A byte count that went down gives 0.
    const qint64 elapsed = sinceSample_.restart();
    const qint64 received = download_->receivedBytes();
    // With no time elapsed the previous speed stays, which also avoids dividing by zero.
    if (elapsed > 0)
        bytesPerSecond_ = std::max<qint64>(0, received - sampleBytes_) * 1000 / elapsed;
    sampleBytes_ = received;
    Update();
}

frmDownloads *frmDownloads::Current() { return Window(); }

DownloadRow *frmDownloads::AddRow(Download *download) {
    auto *row = new DownloadRow(download, this);
    // The last item of the layout is the stretch, so a new row goes just before it: with two rows
    // the count is 3 and the index 2. The layout also reparents the row to the list widget.
    rows_->insertWidget(rows_->count() - 1, row);
    return row;
}

DownloadRow *frmDownloads::Show(Download *download) {
    frmDownloads *window = ShowWindow();
    // A window just made may already have a row for this download from PlacedDownloads(); the
    // search prevents a second one. It looks through nested children, as the rows sit inside the
    // scroll area.
    for (DownloadRow *row : window->findChildren<DownloadRow *>())
        if (row->download() == download) return row;
    return window->AddRow(download);
}

frmDownloads *frmDownloads::ShowWindow() {
    // Closing only hides the window, so it normally comes back with its rows and the list is
    // filled just once.
    if (!Window()) {
        Window() = new frmDownloads;
        for (Download *download : PlacedDownloads()) Window()->AddRow(download);
    }
    frmDownloads *window = Window();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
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
    // Takes the spare height so that few rows stay at the top. AddRow() relies on it being the
    // last item.
    rows_->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    // Lets the list follow the width of the scroll area, so the rows stretch with the window.
    scroll->setWidgetResizable(true);
    cbClear = MakeButton("cbClear", "Clear", this);
    cbClear->setToolTip(QStringLiteral("Takes the downloads that have ended off the list"));
    // No row is removed here: each goes when its download is destroyed.
    connect(cbClear, &QPushButton::clicked, this, &ForgetEndedDownloads);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cbClear);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(scroll);
    layout->addLayout(bottom);
    bottom->setContentsMargins(6, 0, 6, 0);
    resize(520, 360);
}
