#include "application.h"

#include "dialogs.h"
#include "form.h"
#include "groupboxstyle.h"
#include "guard.h"
#include "platform/base/exceptions.h"
#include "platform/sys/termination.h"

#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>

TApplication* Application = nullptr;

namespace {
// A signal asks for the end that closing the main form gives, from inside the message loop.
void watchTerminationRequests(TApplication* app) {
    InstallTerminationSignals();
    const int requests = TerminationRequests();
    if (requests < 0)
        return;
    auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] {
        DrainTerminationRequests();
        app->Terminate();
    });
}

// Room for the box's heap and a stack for each thread that painting may start (Qt's pool has
// one per core), each as large as a new thread's stack: the stack limit, when there is one.
size_t reserveBytes() {
    static const size_t bytes = [] {
        size_t stack = 8 * 1024 * 1024;
        rlimit limit{};
        if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            stack = limit.rlim_cur;
        return 16 * 1024 * 1024 + size_t(std::max(1, QThread::idealThreadCount())) * stack;
    }();
    return bytes;
}
} // namespace

void MemoryReserve::Hold() noexcept {
    if (block_)
        return;
    // Mapped, never touched: it costs address space and commit charge, no memory.
    void* block =
        ::mmap(nullptr, reserveBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED)
        block_ = block;
}

void MemoryReserve::Release() noexcept {
    if (block_)
        ::munmap(block_, reserveBytes());
    block_ = nullptr;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    // The stored descriptions name Windows fonts; these are their stand-ins here, with the
    // widths of Arial and Arial Narrow (WindowsFont sizes them). The default sans is wider:
    // labels would run into the fields beside them.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Arial Narrow"),
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    // Group box frames where the stored positions expect them; the rest as the style draws it.
    setStyle(new GroupBoxStyle(style()->name()));
    // Closing the main form ends the program; other windows closing never do.
    setQuitOnLastWindowClosed(false);
    watchTerminationRequests(this);
    IgnoreFileSizeSignal();
}

TApplication::~TApplication() {
    ReleaseComponents();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {
    terminated_ = false;
    errorReported_ = false;
}

QString TApplication::Title() const {
    QString name = QFileInfo(applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void TApplication::adopt(QObject* component) {
    components_.emplace_back(component);
    if (!mainForm_)
        if (auto* form = qobject_cast<TForm*>(component))
            mainForm_ = form;
}

QObject* TApplication::FindComponent(const QString& name) const {
    for (const auto& c : components_)
        if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c.data();
    return nullptr;
}

void TApplication::Run() {
    if (mainForm_)
        mainForm_->Show();
    if (!terminated_)
        exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    exit(0);
}

void TApplication::ReleaseComponents() {
    while (!components_.empty()) {
        QPointer<QObject> last = components_.back();
        components_.pop_back();
        delete last.data();
    }
}

void TApplication::HandleException(QObject* sender, std::exception_ptr error) noexcept {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const Exception& e) {
        report(sender, e);
    } catch (const std::bad_alloc&) {
        // What the failed work held is free again, the address space it spread over may not be.
        reserve_.Release();
        report(sender, EOutOfMemory());
    } catch (const std::exception& e) {
        std::optional<Exception> described;
        try {
            described.emplace(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            reserve_.Release();
            described.emplace(EOutOfMemory());
        }
        report(sender, *described);
    } catch (...) {
        errorReported_ = true;
        try {
            dialogs().errorBox(QStringLiteral("Unknown exception"));
        } catch (...) {
        }
    }
    reserve_.Hold();
}

void TApplication::report(QObject* sender, const Exception& error) noexcept {
    // Noted here too: the application's own boxes below stand in for a failed report.
    errorReported_ = true;
    try {
        if (OnException)
            OnException(sender ? sender : this, error);
        else
            dialogs().errorBox(error.Message());
        return;
    } catch (...) {
        // A failing report must not take the program down with it; most often it failed for
        // memory, so the reserve goes to the box that still tells the user.
        reserve_.Release();
    }
    try {
        QString text = error.Message();
        try {
            text = QStringLiteral("Error reporting a failure: ") + error.Message();
        } catch (...) {
        }
        dialogs().errorBox(text);
    } catch (...) {
        // Nothing is left to show a box with.
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
            auto* form = qobject_cast<TForm*>(static_cast<QWidget*>(receiver)->window());
            if (form && form->KeyPreview &&
                form->PreviewKey(receiver, static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(this, std::current_exception());
        return false;
    }
}

void handleEscapedException(QObject* sender, std::exception_ptr error) {
    if (Application) {
        Application->HandleException(sender, error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        dialogs().errorBox(e.Message());
    } catch (...) {
        dialogs().errorBox(QStringLiteral("Unknown exception"));
    }
}

QObject* ResolveComponentLink(const QString& link) {
    const qsizetype dot = link.indexOf(u'.');
    if (!Application || dot <= 0)
        return nullptr;
    QObject* module = Application->FindComponent(link.left(dot));
    if (!module)
        return nullptr;
    return module->findChild<QObject*>(link.mid(dot + 1), Qt::FindDirectChildrenOnly);
}
