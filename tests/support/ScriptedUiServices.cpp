/*
 * Plays the user for the program under test. Message boxes, file dialogs and page dialogs are
 * recorded first, then passed to the test's hook, then answered from a queue or with a fallback.
 * Because the queue is read last, a hook can still queue the answer to the very call it is seeing.
 */
#include "tests/support/ScriptedUiServices.h"

#include <QApplication>

#include "app/QtUiServices.h"

ScriptedUiServices::ScriptedUiServices() { SetUiServices(this); }

ScriptedUiServices::~ScriptedUiServices() { SetUiServices(nullptr); }

MsgAnswer ScriptedUiServices::MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                                     MsgIcon icon) {
    const MsgCall call{text, title, buttons, icon};
    msgCalls << call;
    if (onMsgBox) onMsgBox(call);
    // Returns before the queue is read: with Yes queued, an OK box followed by a Yes/No box gets
    // Ok, then Yes.
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (!msgAnswers.isEmpty()) return msgAnswers.dequeue();
    if (buttons == MsgButtons::QuitWait) return MsgAnswer::Wait;
    return buttons == MsgButtons::LeaveStay ? MsgAnswer::Stay : MsgAnswer::No;
}

std::optional<QString> ScriptedUiServices::InputBox(const QString &prompt, const QString &title,
                                                    const QString &defaultText) {
    inputCalls << InputCall{prompt, title, defaultText};
    // A queued std::nullopt cancels one box and leaves the answers behind it for later ones.
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
}

QString ScriptedUiServices::ShowFileDialog(const FileDialogRequest &request, QWidget *) {
    fileCalls << request;
    if (onFileDialog) onFileDialog(request);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

PageDialogAnswer ScriptedUiServices::PageDialog(const PageDialogRequest &request, QWidget *owner) {
    pageDialogCalls << request;
    if (onPageDialog) onPageDialog(request);
    // The real dialog takes nothing from pageDialogAnswers, though the call is already recorded.
    if (realPageDialogs) return QtUiServices().PageDialog(request, owner);
    return pageDialogAnswers.isEmpty() ? PageDialogAnswer() : pageDialogAnswers.dequeue();
}

void ScriptedUiServices::DoEvents() {
    ++doEventsCalls;
    if (onDoEvents) onDoEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ScriptedUiServices::StartProgram(const QString &program, const QStringList &arguments) {
    startedPrograms << qMakePair(program, arguments);
    return startProgramResult;
}

void ScriptedUiServices::StartWatchedProgram(const QString &program, const QStringList &arguments,
                                             std::function<void(const ProgramEnd &)> ended) {
    startedPrograms << qMakePair(program, arguments);
    if (realPrograms) return QtUiServices().StartWatchedProgram(program, arguments, ended);
    // The callback runs before this method returns, so a caller must have its own state ready
    // before the call.
    ended(programEnds.isEmpty() ? ProgramEnd() : programEnds.dequeue());
}

QString ScriptedUiServices::Environ(const QString &name) { return environment.value(name); }

QWidget *ScriptedUiServices::ActiveWindow() {
    // As a QPointer, activeWindow turns null once its widget is destroyed.
    return useRealActiveWindow ? QApplication::activeWindow() : activeWindow.data();
}
