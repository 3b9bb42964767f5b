#pragma once
// Dates and times in the system's regional formats (the default QLocale, which is the
// system's unless a test sets another).

#include <QDate>
#include <QString>
#include <QTime>

// The regional short date format in the shape the program expects everywhere: day, month
// and year as numbers in the locale's order, joined by one separator character. Month
// names become numbers, other text goes, and a locale without a separator between the
// first two fields gets "/" (the C locale's "d MMM yyyy" reads "d/M/yyyy").
QString ShortDateFormat();
QString LongTimeFormat();
QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// Reads a date written in the short date format: two or three numbers of one to four digits
// in the format's order, joined by its separator, blanks allowed around each number. A
// missing year is this year; a year of one or two digits falls within fifty years of today.
// Anything else, or a day that does not exist, raises EConvertError
// "'<text>' is not a valid date".
QDate StrToDate(const QString& text);
