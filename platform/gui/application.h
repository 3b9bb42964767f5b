#pragma once
// The application object: initialise, create the data module and forms in order (the first
// form created is the main form), run the message loop, and route every escaped exception to
// one exception event.

#include "form.h"
#include "platform/base/event.h"

#include <QApplication>
#include <QPointer>
#include <exception>
#include <vector>

class Exception;

// Address space held back for the report of a failed allocation: when the memory has run out,
// the box that says so still needs some, and painting it starts threads whose stacks are
// mapped afresh. Released when an allocation fails, held again once the report is done.
class MemoryReserve {
public:
    MemoryReserve() { Hold(); }
    ~MemoryReserve() { Release(); }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    void Hold() noexcept;
    void Release() noexcept;

private:
    void* block_ = nullptr;
};

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    // Builds a component owned by the application (a data module or a form), stores it in
    // `reference` before its creation handler runs, and fires that handler.
    template <class T> void CreateForm(T*& reference) {
        reference = new T(nullptr);
        adopt(reference);
        reference->DoCreate();
    }

    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The error report notes every error it shows, so that a caller that cannot see the
    // screen (a scheduler) learns from the exit status whether the run went wrong.
    void NoteErrorReported() { errorReported_ = true; }
    // 1 once an error was reported since Initialize, else 0.
    int ExitStatus() const { return errorReported_ ? 1 : 0; }

    TForm* MainForm() const { return mainForm_; }
    // Title of the task bar entry: the program file's name, lower case after the first letter.
    QString Title() const;

    // Components the application owns, in creation order.
    const std::vector<QPointer<QObject>>& Components() const { return components_; }
    QObject* FindComponent(const QString& name) const;

    // The exception event; while unset, escaped exceptions get the application's own box.
    TEvent<QObject*, const Exception&> OnException;

    // Hands an escaped exception to the exception event (EAbort dropped silently): ours as
    // they are, any other std::exception by its text, a failed allocation as EOutOfMemory.
    void HandleException(QObject* sender, std::exception_ptr error) noexcept;

    bool notify(QObject* receiver, QEvent* event) override;

    // Releases owned components, last created first (also done at destruction).
    void ReleaseComponents();

private:
    void adopt(QObject* component);
    void report(QObject* sender, const Exception& error) noexcept;

    std::vector<QPointer<QObject>> components_;
    QPointer<TForm> mainForm_;
    bool terminated_ = false;
    bool errorReported_ = false;
    MemoryReserve reserve_;
};

// The one application object, set while it exists.
extern TApplication* Application;

// Resolves a link of a stored description written "module.component" through the component
// that the application owns under that module name; null when either is missing.
QObject* ResolveComponentLink(const QString& link);
