#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The toolkit services the program's logic calls. Every message box, input
// box and file dialog goes through here, so tests can answer them.
// LeaveStay: a page's question whether to leave it, with Stay the default.
// YesNoDefaultNo: Yes and No, with No the default (Enter and Escape).
// QuitWait: whether to end the program now, with Wait the default.
// YesNoRefuseRest: Yes, No, and a third button that refuses this request
// and every later one of the same kind from the same page.
enum class MsgButtons { Ok, YesNo, LeaveStay, YesNoDefaultNo, QuitWait, YesNoRefuseRest };
enum class MsgIcon { None, Critical };
enum class MsgAnswer { Ok, Yes, No, Leave, Stay, Quit, Wait, RefuseRest };

// A dialog a page's script shows (alert, confirm, prompt).
struct PageDialogRequest {
    enum class Kind { Alert, Confirm, Prompt };
    Kind kind = Kind::Alert;
    QString title;
    QString text;            // the page's text, shown as it stands
    QString defaultText;     // the prompt's field
    bool offerStop = false;  // a check box stops the page's further dialogs
};

struct PageDialogAnswer {
    bool accepted = false;  // OK; Cancel, Escape or the dialog closed: false
    QString text;           // the prompt's field
    bool stop = false;      // the page shows no more dialogs
};

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString filter;  // "description|pattern|description|pattern"
    int flags = 0;   // 4: hide the read-only check box
    QString initialDir;
    QString fileName;  // name offered when the dialog opens
    bool confirmOverwrite = false;
};

// How a program started by StartWatchedProgram ended.
struct ProgramEnd {
    bool started = true;
    QString startError;  // why it could not start
    bool crashed = false;
    int exitCode = 0;
    QString errorOutput;  // what it wrote on its standard error
};

class UiServices {
public:
    virtual ~UiServices() = default;

    virtual MsgAnswer MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                             MsgIcon icon = MsgIcon::None) = 0;
    // The text entered, or nothing when the user cancelled.
    virtual std::optional<QString> InputBox(const QString &prompt, const QString &title,
                                            const QString &defaultText = QString()) = 0;
    // The chosen file name; empty when the user cancelled.
    virtual QString ShowFileDialog(const FileDialogRequest &request, QWidget *owner) = 0;
    // Shows a page's dialog over `owner` without blocking the program's
    // other windows, or `owner` itself: it can be closed meanwhile, and the
    // dialog then closes as cancelled.
    virtual PageDialogAnswer PageDialog(const PageDialogRequest &request, QWidget *owner) = 0;
    // Lets all pending events run before the caller goes on.
    virtual void DoEvents() = 0;
    // Starts a program detached; the arguments are passed as they are, never
    // through a shell.
    virtual bool StartProgram(const QString &program, const QStringList &arguments) = 0;
    // Starts a program as StartProgram does and calls `ended` once it has
    // ended (or could not start). It runs on when this program ends first.
    virtual void StartWatchedProgram(const QString &program, const QStringList &arguments,
                                     std::function<void(const ProgramEnd &)> ended) = 0;
    virtual QString Environ(const QString &name) = 0;
    virtual QWidget *ActiveWindow() = 0;
};

// The services in force: the program's Qt services (made by the composition
// root) unless a test installed its own.
UiServices &Ui();
// Installs `services` (not owned) in place of the current ones; nullptr
// brings back the Qt services.
void SetUiServices(UiServices *services);

// Qt file-dialog filter from the "description|pattern|..." form.
QString QtFilterFromPairs(const QString &filter);
