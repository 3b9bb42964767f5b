#include "form.h"

#include "align.h"
#include "application.h"
#include "guard.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window), owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm() {
    if (modalLoop_)
        modalLoop_->exit();
}

void TForm::DoCreate() {
    InstallAlignment(this);
    // A failing creation handler is reported; the form is created all the same.
    guarded(this, [this] { OnCreate(this); });
}

void TForm::Show() {
    if (!isVisible() && Position == TPosition::poDesktopCenter) {
        // Centred on the desktop at every showing.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    activateWindow();
}

TModalResult TForm::ShowModal() {
    modalResult_ = TModalResult::mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    Show();
    // A modal form is activated as it is shown, before its loop handles any input. Let the
    // window system map it first (input excluded), so that what the handler paints shows.
    QElapsedTimer waited;
    waited.start();
    while (isVisible() && windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (!activated_ && isVisible()) {
        activated_ = true;
        guarded(this, [this] { OnActivate(this); });
    }
    if (isVisible() && !(Application && Application->Terminated()))
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::Close() {
    close();
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    bool failed = true;
    guarded(this, [&] {
        OnClose(this, action);
        failed = false;
    });
    if (failed || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (modalLoop_) {
        if (modalResult_ == TModalResult::mrNone)
            modalResult_ = TModalResult::mrCancel;
        modalLoop_->exit();
        return;
    }
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    if (action == TCloseAction::caMinimize) {
        event->ignore();
        showMinimized();
    } else if (action == TCloseAction::caFree) {
        deleteLater();
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // Runs once, after Qt has finished activating the window, so that a handler may
        // open modal windows of its own.
        QTimer::singleShot(0, this, [this] { guarded(this, [this] { OnActivate(this); }); });
    }
    return QWidget::event(event);
}

void TForm::Repaint() {
    // Only painting: controls just shown post UpdateLater, changed ones an UpdateRequest.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TForm::SelectNextControl() {
    focusNextPrevChild(true);
}

bool TForm::PreviewKey(QObject* receiver, QKeyEvent* event) {
    Q_UNUSED(receiver);
    if (!OnKeyDown)
        return false;
    quint16 key = VirtualKey(event->key());
    if (key == 0)
        return false;
    bool swallowed = false;
    guarded(this, [&] {
        quint16 k = key;
        OnKeyDown(this, k, ShiftState(event->modifiers()));
        swallowed = (k == 0);
    });
    return swallowed;
}

quint16 TForm::VirtualKey(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return quint16(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Space:
        return 32;
    default:
        break;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return quint16(qtKey);
    return 0;
}

TShiftState TForm::ShiftState(Qt::KeyboardModifiers modifiers) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

QFont WindowsFont(const char* family, int pixelHeight) {
    QFont font(QString::fromLatin1(family));
    // The stand-ins run wider than the faces the stored positions were laid out for: at one
    // pixel less every label ends before the field beside it. Every stored font shrinks alike,
    // so the button captions and the progress text keep their proportion to the labels.
    font.setPixelSize(pixelHeight - 1);
    return font;
}
