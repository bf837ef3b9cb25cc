// Takes COUNT full-screen captures, each saved as a bitmap file, the way the
// Screen command does: capture_bench COUNT FILE
#include <QApplication>
#include <cstdio>

#include "capture/modShot.h"
#include "root/ProgramState.h"

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    ProgramState state;
    if (argc != 3) {
        std::fprintf(stderr, "usage: capture_bench COUNT FILE\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    for (int i = 0; i < count; ++i) {
        if (!CaptureScreen().SaveAsBitmap(file)) return 1;
    }
    return 0;
}
