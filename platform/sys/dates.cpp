#include "dates.h"

#include "platform/app/exceptions.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString LongTimeFormat() {
    // The regional long time format of Windows carries no time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    return QLocale().timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

QString DateToStr(const QDate& date) {
    return QLocale().toString(date, ShortDateFormat());
}

QString TimeToStr(const QTime& time) {
    return QLocale().toString(time, LongTimeFormat());
}

namespace {
// Order of day, month and year in a format, e.g. "dmy".
QString fieldOrder(const QString& format) {
    QString order;
    for (QChar c : format) {
        QChar f = c.toLower();
        if ((f == u'd' || f == u'm' || f == u'y') && !order.contains(f))
            order.append(f);
    }
    return order;
}
} // namespace

QDate StrToDate(const QString& text) {
    const QString order = fieldOrder(ShortDateFormat());
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,4})\\D(\\d{1,2})(?:\\D(\\d{1,4}))?\\s*$"));
    const auto match = shape.match(text);
    QDate result;
    if (match.hasMatch() && order.size() == 3) {
        int values[3] = {match.captured(1).toInt(), match.captured(2).toInt(), 0};
        const bool hasYear = match.capturedLength(3) > 0;
        int d = 0, m = 0, y = QDate::currentDate().year();
        int yearDigits = 4;
        int next = 0;
        for (QChar f : order) {
            if (f == u'y' && !hasYear)
                continue;
            int v = next < 2 ? values[next] : match.captured(3).toInt();
            if (f == u'y')
                yearDigits =
                    int(next < 2 ? match.capturedLength(next + 1) : match.capturedLength(3));
            if (f == u'd')
                d = v;
            else if (f == u'm')
                m = v;
            else
                y = v;
            ++next;
        }
        if (hasYear && yearDigits <= 2) {
            const int now = QDate::currentDate().year();
            const int pivot = now - 50;
            y += pivot / 100 * 100;
            if (y < pivot)
                y += 100;
        }
        result = QDate(y, m, d);
    }
    if (!result.isValid())
        throw EConvertError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
    return result;
}
