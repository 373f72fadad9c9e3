#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The user's regional formats as the program shows them: the long time format is
// hours, minutes and seconds in the locale's own order, separator and clock.
namespace LocaleFormats {

// Derives the formats from a locale; done once at start from QLocale() when not called.
void use(const QLocale& locale);

QString longTime(const QTime& time);
QString longDate(const QDate& date);
// A whole number grouped by threes with the locale's thousands separator.
QString groupedNumber(quint64 value);

} // namespace LocaleFormats
