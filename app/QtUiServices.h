/*
 * Answers the program's UI requests with Qt dialogs and processes; a dialog destroyed while open
 * still yields an answer.
 */
#pragma once

#include "app/UiServices.h"

class QtUiServices : public UiServices {
public:
    MsgAnswer MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                     MsgIcon icon) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    /* Empty when cancelled or when `owner` is deleted meanwhile. */
    QString ShowFileDialog(const FileDialogRequest &request, QWidget *owner) override;
    PageDialogAnswer PageDialog(const PageDialogRequest &request, QWidget *owner) override;
    void DoEvents() override;
    bool StartProgram(const QString &program, const QStringList &arguments) override;
    /* A failed start calls `ended` before this returns; otherwise it runs later from the event
       loop, with at most 4096 bytes of error output. */
    void StartWatchedProgram(const QString &program, const QStringList &arguments,
                             std::function<void(const ProgramEnd &)> ended) override;
    QString Environ(const QString &name) override;
    QWidget *ActiveWindow() override;
};
