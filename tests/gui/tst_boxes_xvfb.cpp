// The real message boxes on a real X display: each stands centred on the screen as the X
// server has it, once its text is laid out, for a short and a long (wrapped) text.

#include "support/appmain.h"

#include "platform/gui/dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {
// Where the X server has a window: its absolute upper-left corner and size.
QRect serverGeometry(WId window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!xwininfo.waitForFinished(10000))
        return QRect();
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const auto value = [&out](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// Shows a real box of the given kind (0 error box, 1 plain message box, 2 confirmation) and
// has `look` see it once it is on the screen; the box is then closed.
void showAndLook(int kind, const QString& text, const std::function<void(QMessageBox*)>& look) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        poll.stop();
        look(box);
        box->done(QMessageBox::Cancel);
    });
    poll.start(20);
    QtDialogs real;
    if (kind == 0)
        real.errorBox(text);
    else if (kind == 1)
        real.messageBox(text);
    else
        real.confirm(text);
}
} // namespace

class TestBoxes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(QGuiApplication::primaryScreen());
    }

    void centredOnTheScreen_data() {
        QTest::addColumn<int>("kind"); // 0 error box, 1 plain message box, 2 confirmation
        QTest::addColumn<QString>("text");
        const QString shortText = QStringLiteral("Hecho.");
        QString longText = QStringLiteral("Se presento el siguiente error: ");
        for (int i = 0; i < 12; ++i)
            longText += QStringLiteral("SQL Server Error: violation of FOREIGN KEY constraint "
                                       "\"FK_FOTOS_ARTICULO\" on table \"ARTICULO\" ");
        for (int kind = 0; kind < 3; ++kind) {
            static const char* const names[] = {"error box", "message box", "confirmation"};
            QTest::addRow("%s, short", names[kind]) << kind << shortText;
            QTest::addRow("%s, long", names[kind]) << kind << longText;
        }
    }
    void centredOnTheScreen() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QRect shown, onServer;
        showAndLook(kind, text, [&](QMessageBox* box) {
            shown = box->frameGeometry();
            onServer = serverGeometry(box->winId());
        });

        QVERIFY(onServer.isValid());
        QCOMPARE(onServer.size(), shown.size());
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        const QPoint offset = onServer.center() - centre;
        QVERIFY2(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3,
                 qPrintable(QStringLiteral("box at %1,%2 %3x%4, screen centre %5,%6")
                                .arg(onServer.x())
                                .arg(onServer.y())
                                .arg(onServer.width())
                                .arg(onServer.height())
                                .arg(centre.x())
                                .arg(centre.y())));
    }

    // A path too long for one line has no break opportunity of its own: it wraps inside the
    // box all the same, so all of it can be read. A text too long for the screen even then
    // keeps the box, and its button, on the screen.
    void longPathWrapsInsideTheBox_data() {
        QTest::addColumn<int>("kind"); // 0 error box, 1 plain message box, 2 confirmation
        QTest::addColumn<QString>("text");
        const QString path =
            QStringLiteral("/srv/") + QString(300, u'A') + QStringLiteral("/datos/01/mercaro.fdb");
        const QString sentence = QStringLiteral("No se encontró el archivo o la ruta ") + path;
        QTest::newRow("error box, path in a sentence") << 0 << sentence;
        QTest::newRow("error box, 5,000 letters") << 0 << QString(5000, u'ñ');
        QTest::newRow("message box") << 1 << path;
        QTest::newRow("confirmation") << 2 << sentence;
    }
    void longPathWrapsInsideTheBox() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QRect frame, label, button;
        QString shown;
        int needed = 0;
        showAndLook(kind, text, [&](QMessageBox* box) {
            frame = box->frameGeometry();
            auto* textLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (textLabel) {
                label = QRect(textLabel->mapTo(box, QPoint(0, 0)), textLabel->size());
                needed = textLabel->minimumSizeHint().width();
                shown = textLabel->text();
            }
            if (QAbstractButton* first = box->buttons().value(0))
                button = QRect(first->mapToGlobal(QPoint(0, 0)), first->size());
        });

        QVERIFY(label.isValid());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.contains(frame),
                 qPrintable(QStringLiteral("box %1 x %2").arg(frame.width()).arg(frame.height())));
        QVERIFY(screen.contains(button));
        // The label is wide enough for its widest unbreakable piece and lies inside the box.
        QVERIFY2(needed <= label.width(),
                 qPrintable(QStringLiteral("needs %1, has %2").arg(needed).arg(label.width())));
        QVERIFY(QRect(QPoint(0, 0), frame.size()).contains(label));
        // What shows is the text, with nothing visible added to it.
        QString visible = shown;
        visible.remove(QChar(0x200B));
        QCOMPARE(visible, text);
    }
};

APPLICATION_TEST_MAIN(TestBoxes)
#include "tst_boxes_xvfb.moc"
