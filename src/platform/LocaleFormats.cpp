/*
 * Reads a locale's short time pattern for the few facts that longTime needs, and writes times,
 * dates and whole numbers in that locale. The writers share one stored format: use() replaces it,
 * and otherwise the first writer called derives it from the default locale.
 */
#include "LocaleFormats.h"

#include <optional>

namespace LocaleFormats {

namespace {

struct TimeFormat {
    QLocale locale;
    bool twelveHour = false;
    bool hourLeadingZero = true;
    bool designatorFirst = false;
    QString separator = QStringLiteral(":");
};

std::optional<TimeFormat>& current() {
    static std::optional<TimeFormat> format;
    return format;
}

// Works by position in the pattern: "h:mm AP" gives hour 0, end 1, minute 2 and designator 5, so
// no leading zero, ":" between the parts, and the designator after the time.
TimeFormat derive(const QLocale& locale) {
    TimeFormat f;
    f.locale = locale;
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    qsizetype hour = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == u'h' || pattern[i] == u'H') {
            hour = i;
            break;
        }
    if (hour < 0) return f;
    qsizetype end = hour;
    while (end < pattern.size() && pattern[end] == pattern[hour])
        ++end;
    f.hourLeadingZero = end - hour >= 2;
    const qsizetype minute = pattern.indexOf(u'm', end);
    // When the minutes follow the hour directly, or are absent, the colon stays.
    if (minute > end) f.separator = pattern.mid(end, minute - end);
    const qsizetype designator = pattern.indexOf(QLatin1Char('a'), 0, Qt::CaseInsensitive);
    f.twelveHour = designator >= 0;
    f.designatorFirst = f.twelveHour && designator < hour;
    return f;
}

const TimeFormat& format() {
    if (!current()) current() = derive(QLocale());
    return *current();
}

} // namespace

void use(const QLocale& locale) {
    current() = derive(locale);
}

QString longTime(const QTime& time) {
    const TimeFormat& f = format();
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (f.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = (f.hourLeadingZero ? two(hour) : QString::number(hour)) + f.separator +
                   two(time.minute()) + f.separator + two(time.second());
    if (f.twelveHour) {
        // Asks time.hour() again, because hour has lost the half of the day by now.
        const QString designator = time.hour() < 12 ? f.locale.amText() : f.locale.pmText();
        text = f.designatorFirst ? designator + u' ' + text : text + u' ' + designator;
    }
    return text;
}

QString longDate(const QDate& date) {
    return format().locale.toString(date, QLocale::LongFormat);
}

QString groupedNumber(quint64 value) {
    return format().locale.toString(value);
}

} // namespace LocaleFormats
