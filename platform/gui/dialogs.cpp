#include "dialogs.h"

#include "application.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace {
std::unique_ptr<DialogService>& service() {
    static std::unique_ptr<DialogService> instance = std::make_unique<QtDialogs>();
    return instance;
}

constexpr QChar zeroWidthSpace(0x200B);

// The box wraps its text at break opportunities only, so a long path or code would run past
// its edge. Every stretch without one that is wider than `limit` gets a zero-width space
// between its characters, which the box may break at and which draws nothing.
QString breakable(const QString& text, const QFontMetrics& metrics, int limit) {
    QString result;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = lines.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString stretch = text.sliced(start, end - start);
        start = end;
        if (metrics.horizontalAdvance(stretch) <= limit) {
            result += stretch;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stretch);
        for (qsizetype from = 0, to; (to = characters.toNextBoundary()) > from; from = to) {
            if (from > 0)
                result += zeroWidthSpace;
            result += stretch.sliced(from, to - from);
        }
    }
    return result;
}

// A message box settles its size (the wrapped text) only as it is shown, so it is centred
// then, before its window is mapped.
class CentredBox final : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons), text_(text) {
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            QMessageBox::showEvent(event);
            return;
        }
        const QRect available = screen->availableGeometry();
        // The text gets at least half the width the box allows itself before it wraps.
        setText(breakable(text_, fontMetrics(), qMin(available.width() / 2, 500) / 2));
        QMessageBox::showEvent(event);
        // A text too long for the screen even wrapped is cut at the bottom, so that the box
        // and its buttons stay on the screen; the error log holds the message whole.
        const int excess = frameGeometry().height() - available.height();
        if (QLabel* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            label && excess > 0 && label->height() > excess) {
            label->setMaximumHeight(label->height() - excess);
            setFixedHeight(height() - excess);
        }
        QRect frame = frameGeometry();
        frame.moveCenter(available.center());
        move(frame.topLeft());
    }

private:
    QString text_;
};
} // namespace

DialogService& dialogs() {
    return *service();
}

void setDialogs(std::unique_ptr<DialogService> replacement) {
    service() = std::move(replacement);
}

void QtDialogs::errorBox(const QString& text) {
    CentredBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

void QtDialogs::messageBox(const QString& text) {
    QString title = Application ? Application->Title() : QString();
    CentredBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
}

void QtDialogs::beep() {
    QApplication::beep();
}

bool QtDialogs::confirm(const QString& text) {
    CentredBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                   QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent, const QString& proposed) {
    QString chosen = QFileDialog::getSaveFileName(parent, QString(), proposed);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
