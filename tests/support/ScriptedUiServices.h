#pragma once

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QWidget>
#include <functional>

#include "app/UiServices.h"

// Test services: answers come from queues, and every call is recorded.
// While installed (RAII), they replace the Qt services for the program.
class ScriptedUiServices : public UiServices {
public:
    struct MsgCall {
        QString text;
        QString title;
        MsgButtons buttons;
        MsgIcon icon;
    };
    struct InputCall {
        QString prompt;
        QString title;
        QString defaultText;
    };

    ScriptedUiServices();
    ~ScriptedUiServices() override;

    // Answers for the next Yes/No and Leave/Stay boxes, input boxes and file
    // dialogs, in order. OK boxes take no answer; an unanswered Yes/No box
    // gets No, a Leave/Stay box Stay, a Quit/Wait box Wait, an input box or file dialog is
    // cancelled.
    QQueue<MsgAnswer> msgAnswers;
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<QString> fileAnswers;
    // Answers for the next page dialogs; an unanswered one is cancelled.
    // With realPageDialogs the program's own dialogs show instead.
    QQueue<PageDialogAnswer> pageDialogAnswers;
    bool realPageDialogs = false;
    // Runs when a message box is shown, before it is answered.
    std::function<void(const MsgCall &)> onMsgBox;
    // Runs when a file dialog is shown, before it is answered: a test can
    // hold the dialog open meanwhile, or queue its answer.
    std::function<void(const FileDialogRequest &)> onFileDialog;
    // Runs when a page dialog is shown, before it is answered: a test can
    // hold the dialog open meanwhile.
    std::function<void(const PageDialogRequest &)> onPageDialog;
    // Runs each time pending events are let run, before they run.
    std::function<void()> onDoEvents;

    QList<MsgCall> msgCalls;
    QList<InputCall> inputCalls;
    QList<FileDialogRequest> fileCalls;
    QList<PageDialogRequest> pageDialogCalls;
    QList<QPair<QString, QStringList>> startedPrograms;
    int doEventsCalls = 0;
    bool startProgramResult = true;
    // How the next watched programs end, in order; unanswered, one ends
    // with exit code 0. Each is told at once. With realPrograms they are
    // started for real instead.
    QQueue<ProgramEnd> programEnds;
    bool realPrograms = false;
    QHash<QString, QString> environment;
    QPointer<QWidget> activeWindow;
    bool useRealActiveWindow = true;

    MsgAnswer MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                     MsgIcon icon) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    QString ShowFileDialog(const FileDialogRequest &request, QWidget *owner) override;
    PageDialogAnswer PageDialog(const PageDialogRequest &request, QWidget *owner) override;
    void DoEvents() override;
    bool StartProgram(const QString &program, const QStringList &arguments) override;
    void StartWatchedProgram(const QString &program, const QStringList &arguments,
                             std::function<void(const ProgramEnd &)> ended) override;
    QString Environ(const QString &name) override;
    QWidget *ActiveWindow() override;
};
