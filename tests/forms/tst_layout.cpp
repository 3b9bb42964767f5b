// Every text of the three windows at their stored positions and sizes, measured in the font
// each control really gets: a label ends before the control beside it, a caption fits its
// control, and no control inside a group box covers the box's title or frame line.

#include "support/appmain.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "forms/configurar.h"
#include "forms/muestratienda.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {
// Pixels left between a label's text and the control beside it, so the two never touch.
constexpr int minGap = 2;

QString fontText(const QFont& font) {
    const QFontInfo info(font);
    return QStringLiteral("%1 %2 px").arg(info.family()).arg(info.pixelSize());
}

QString captionOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    if (const auto* button = qobject_cast<const QToolButton*>(w))
        return button->text();
    return {};
}
} // namespace

class TestLayout : public QObject {
    Q_OBJECT
    // At their stored geometry: built, never created (no creation handler) nor shown.
    std::vector<std::unique_ptr<QWidget>> forms_;

    QWidget* control(const QString& path) {
        const QString formName = path.section(u'/', 0, 0);
        for (const auto& form : forms_)
            if (form->objectName() == formName)
                return form->findChild<QWidget*>(path.section(u'/', 1, 1));
        return nullptr;
    }

private slots:
    void initTestCase() {
        Application->CreateForm(fdm);
        forms_.emplace_back(new Tfacceso(nullptr));
        forms_.emplace_back(new Tfconfigurar(nullptr));
        forms_.emplace_back(new Tfmuestratienda(nullptr));
    }
    void cleanupTestCase() { forms_.clear(); }

    void textEndsBeforeTheNextControl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("next"); // empty: nothing follows, the text fits its control
        const char* rows[][2] = {
            {"facceso/Label2", ""},
            {"facceso/GroupBox1", ""},
            {"facceso/Label5", "Servidor"},
            {"facceso/Label8", "Tusua"},
            {"facceso/Label9", "TClave"},
            {"facceso/Label6", "Cia"},
            {"facceso/GroupBox2", ""},
            {"facceso/Label4", "EFecIni"},
            {"facceso/SpeedButton1", ""},
            {"facceso/SpeedButton3", ""},
            {"facceso/SpeedButton2", ""},
            {"fconfigurar/GroupBox1", ""},
            {"fconfigurar/Label1", "DBEdit1"},
            {"fconfigurar/Label9", "DBEdit9"},
            {"fconfigurar/Label2", "DBEdit2"},
            {"fconfigurar/Label3", "DBEdit3"},
            {"fconfigurar/GroupBox2", ""},
            {"fconfigurar/Label4", "DBEdit4"},
            {"fconfigurar/Label5", "DBEdit5"},
            {"fconfigurar/Label6", "DBEdit6"},
            {"fconfigurar/Label7", "DBEdit7"},
            {"fconfigurar/Label8", "DBEdit8"},
            {"fconfigurar/SpeedButton3", ""},
            {"fconfigurar/SpeedButton2", ""},
            {"fmuestratienda/Panel2", ""},
            {"fmuestratienda/PngSpeedButton1", ""},
        };
        for (const auto& [text, next] : rows)
            QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(next);
    }
    void textEndsBeforeTheNextControl() {
        QFETCH(QString, text);
        QFETCH(QString, next);
        QWidget* w = control(text);
        QVERIFY2(w, qPrintable(text));
        const QString caption = captionOf(w);
        QVERIFY(!caption.isEmpty());
        const QFontMetrics fm(w->font());
        const int width = fm.horizontalAdvance(caption);
        const QString measured = QStringLiteral("\"%1\" is %2 px wide in %3")
                                     .arg(caption)
                                     .arg(width)
                                     .arg(fontText(w->font()));

        if (!next.isEmpty()) {
            QWidget* beside =
                w->parentWidget()->findChild<QWidget*>(next, Qt::FindDirectChildrenOnly);
            QVERIFY2(beside, qPrintable(next));
            // The table names the control on the text's own line, to its right.
            QVERIFY(beside->x() > w->x());
            QVERIFY(beside->geometry().top() < w->y() + fm.height());
            QVERIFY(beside->geometry().bottom() >= w->y());
            const int room = beside->x() - w->x() - minGap;
            QVERIFY2(width <= room, qPrintable(measured + QStringLiteral(", room %1").arg(room)));
            return;
        }

        int room = w->width();
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            const QRect wrapped =
                fm.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, caption);
            QVERIFY2(wrapped.height() <= label->height(),
                     qPrintable(QStringLiteral("\"%1\" wraps to %2 px, room %3")
                                    .arg(caption)
                                    .arg(wrapped.height())
                                    .arg(label->height())));
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(w))
            room -= 2 * label->frameWidth();
        if (qobject_cast<QGroupBox*>(w))
            room -= 2 * 8; // the title starts 8 pixels in; keep as much at the other end
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            room -= 4; // the flat frame and a pixel of air on either side
            if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                room -= button->iconSize().width() + 4;
        }
        QVERIFY2(width <= room, qPrintable(measured + QStringLiteral(", room %1").arg(room)));
    }

    void groupBoxKeepsTitleAndFrameClear_data() {
        QTest::addColumn<QString>("box");
        for (const char* box : {"facceso/GroupBox1", "facceso/GroupBox2", "fconfigurar/GroupBox1",
                                "fconfigurar/GroupBox2"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    void groupBoxKeepsTitleAndFrameClear() {
        QFETCH(QString, box);
        auto* group = qobject_cast<QGroupBox*>(control(box));
        QVERIFY(group);
        // What the box draws by itself: its frame and title, on the window's colour.
        const QColor background = group->palette().color(QPalette::Window);
        QImage drawn(group->size(), QImage::Format_RGB32);
        drawn.fill(background);
        group->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

        // The frame's top line: the first row drawn across most of the width.
        int frameTop = -1;
        for (int y = 0; y < drawn.height() && frameTop < 0; ++y) {
            int inked = 0;
            for (int x = 0; x < drawn.width(); ++x)
                inked += drawn.pixelColor(x, y) != background;
            if (inked > drawn.width() / 2)
                frameTop = y;
        }
        QVERIFY2(frameTop >= 0, "no frame drawn");
        const int titleHeight = QFontMetrics(group->font()).height();
        QVERIFY2(frameTop < titleHeight,
                 qPrintable(QStringLiteral("frame line at %1, below the title (%2 px high)")
                                .arg(frameTop)
                                .arg(titleHeight)));

        int checked = 0;
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden())
                continue;
            ++checked;
            const QRect covered = child->geometry() & drawn.rect();
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                for (int x = covered.left(); x <= covered.right(); ++x)
                    QVERIFY2(drawn.pixelColor(x, y) == background,
                             qPrintable(QStringLiteral("%1 covers the box's drawing at %2,%3")
                                            .arg(child->objectName())
                                            .arg(x)
                                            .arg(y)));
        }
        QVERIFY(checked > 0);
    }
};

APPLICATION_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
