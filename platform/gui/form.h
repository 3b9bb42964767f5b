#pragma once
// Base of the program's windows. The form is built from its Qt Designer description by the
// derived class; DoCreate() then fires OnCreate once every component exists. An exception
// from OnCreate goes to the application and the form is still created.

#include "platform/base/event.h"

#include <QFont>
#include <QWidget>
#include <Qt>

class QEventLoop;
class QKeyEvent;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
// Where a form appears when shown: where its description puts it, or centred on the desktop.
enum class TPosition { poDesigned, poDesktopCenter };
enum class TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Modifier keys held with a key, as the key handlers receive them.
enum TShiftFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = int;

// Virtual-key codes that the handlers compare with.
enum : quint16 { VK_RETURN = 13, VK_ESCAPE = 27, VK_F5 = 116 };

class TForm : public QWidget {
    Q_OBJECT
public:
    // A form owned by another form is a window of its own, released with its owner.
    explicit TForm(QWidget* owner);
    ~TForm() override;

    void DoCreate();

    QWidget* Owner() const { return owner_; }

    void Show();
    TModalResult ShowModal();
    // Goes through the close query and OnClose, then acts on the close action.
    void Close();

    // Paints what has changed in the window now, without handling any queued message or
    // input: progress shows while a long loop keeps the event loop waiting.
    void Repaint();

    // Moves the focus to the next control of the focus order (wrapping), like WM_NEXTDLGCTL.
    void SelectNextControl();

    bool KeyPreview = false;
    TPosition Position = TPosition::poDesktopCenter;

    TEvent<QObject*> OnCreate;
    TEvent<QObject*> OnActivate;
    TEvent<QObject*, TCloseAction&> OnClose;
    TEvent<QObject*, quint16&, TShiftState> OnKeyDown;

    // Called by the application for every key press aimed at a control of this form, before
    // the control sees it; true when the handler swallowed the key.
    bool PreviewKey(QObject* receiver, QKeyEvent* event);

    // Virtual-key code of a Qt key, 0 for keys the program never names.
    static quint16 VirtualKey(int qtKey);
    static TShiftState ShiftState(Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* owner_;
    bool activated_ = false;
    TModalResult modalResult_ = TModalResult::mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

// A font of the stored descriptions: a Windows family and a character height in pixels. The
// application object maps the Windows families to their stand-ins; this one sizes them.
QFont WindowsFont(const char* family, int pixelHeight);

// Creates a form owned by `owner` and fires its creation handler.
template <class T> T* CreateOwnedForm(QWidget* owner) {
    auto* form = new T(owner);
    form->DoCreate();
    return form;
}
