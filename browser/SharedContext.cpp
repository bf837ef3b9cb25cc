#include "browser/SharedContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QVariantAnimation>
#include <thread>

#include "app/ProgramIcon.h"

QT_BEGIN_NAMESPACE
// QtGui's setter of the shared context; Qt's own modules declare it so.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

enum class State { Empty, Making, Done };
State state = State::Done;
// On the heap and never destroyed while it runs: a process that ends
// before the engine started must not wait for the worker.
std::thread *worker = nullptr;

void MakeContext(QOpenGLContext *context, QThread *home) {
    // The program's icon is drawn by the SVG icon engine, a plugin: loaded
    // here first, it does not wait behind the GL driver, which loads next
    // and holds the program loader's lock meanwhile.
    ProgramIcon();
    context->create();
    // The context's share group is made by the thread that makes the
    // context; it belongs with the context.
    if (QOpenGLContextGroup *group = context->shareGroup()) group->moveToThread(home);
}

void DeleteSharedContext() {
    FinishSharedContext();
    delete QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
}

}  // namespace

void DeferSharedContext() {
    if (QOpenGLContext::globalShareContext()) return;
    qt_gl_set_global_share_context(new QOpenGLContext);
    qAddPostRoutine(&DeleteSharedContext);
    state = State::Empty;
}

void StartSharedContext() {
    if (state != State::Empty) return;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    context->setScreen(QGuiApplication::primaryScreen());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The GL driver's loading on the worker holds the program loader's lock
    // for tens of milliseconds. The first animation of this thread (the
    // window's first layout starts one) registers a thread-local destructor,
    // which takes that lock: registered here, the window does not wait.
    {
        QVariantAnimation first;
        first.setDuration(1);
        first.start();
        first.stop();
    }
    state = State::Making;
    worker = new std::thread(&MakeContext, context, QThread::currentThread());
}

void FinishSharedContext() {
    if (state == State::Done) return;
    if (state == State::Making) {
        worker->join();
        delete worker;
        worker = nullptr;
    } else {
        QOpenGLContext *context = QOpenGLContext::globalShareContext();
        context->setScreen(QGuiApplication::primaryScreen());
        context->setFormat(QSurfaceFormat::defaultFormat());
        context->create();
    }
    state = State::Done;
}
