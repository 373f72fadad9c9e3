/*
 * Turns comma list text into items in one scan from left to right, and writes items back so that
 * reading the result gives the same list. The reader drops the outer quotes and halves doubled
 * ones; the writer adds them where an item needs them. Both use the same test for blanks, so
 * whatever would split an item on reading is quoted on writing.
 */
#include "CommaList.h"

namespace {
bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}
} // namespace

QStringList readCommaList(QStringView text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            // An unclosed quote runs to the end of the text.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != u',')
                ++i;
            item = text.mid(start, i - start).toString();
        }
        items.append(item);
        skipBlanks();
        if (i < n && text[i] == u',') {
            // The loop ends before it could read the empty item behind a final comma, so it is
            // added here: "a," gives "a" and an empty item.
            if (i == n - 1) items.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return items;
}

QString writeCommaList(const QStringList& items) {
    // Empty text reads as no items at all, so a lone empty item needs its quotes.
    if (items.size() == 1 && items.front().isEmpty()) return QStringLiteral("\"\"");
    QString text;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (k > 0) text += u',';
        const QString& item = items[k];
        bool quote = false;
        for (QChar c : item)
            if (isBlank(c) || c == u',' || c == u'"') {
                quote = true;
                break;
            }
        if (quote) {
            QString inner = item;
            inner.replace(u'"', QStringLiteral("\"\""));
            text += u'"' + inner + u'"';
        } else {
            text += item;
        }
    }
    return text;
}
