// The windows at their stored positions and sizes: no control inside a group box covers the
// box's title or frame line.

#include "support/appmain.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "forms/configurar.h"
#include "forms/muestratienda.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>

#include <memory>
#include <vector>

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
