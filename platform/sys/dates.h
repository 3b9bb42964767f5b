#pragma once
// Dates and times in the system's regional formats (the default QLocale, which is the
// system's unless a test sets another).

#include <QDate>
#include <QString>
#include <QTime>

QString ShortDateFormat();
QString LongTimeFormat();
QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// Raises EConvertError "'<text>' is not a valid date". Two-digit years fall within fifty
// years of today, as the regional conversion does.
QDate StrToDate(const QString& text);
