/*
 * Converts the set of compared fields and the time tolerance between their text and numeric forms.
 * One table gives the order of the fields, and both list and parse go through it with name, so the
 * spellings written are the ones read back. The duration functions do the same for nanosecond
 * counts, reading fractions but writing whole units.
 */
#include "filter/FieldRequest.h"

#include <QStringList>
#include <cmath>

namespace {
constexpr Field Order[] = {ModeField,      OwnerField,  MtimeField, LinksField,
                           HardLinksField, XattrsField, AclField,   HolesField};
} // namespace

namespace FieldNames {

const char* name(Field field) {
    switch (field) {
    case ModeField:
        return "mode";
    case OwnerField:
        return "owner";
    case MtimeField:
        return "mtime";
    case LinksField:
        return "links";
    case HardLinksField:
        return "hardlinks";
    case XattrsField:
        return "xattrs";
    case AclField:
        return "acl";
    case HolesField:
        return "holes";
    }
    return "";
}

QString list(unsigned fields) {
    QStringList names;
    for (const Field f : Order)
        if (fields & f) names << QString::fromLatin1(name(f));
    return names.join(u',');
}

// Empty parts are skipped, so an empty text gives 0. A part of blanks only is not skipped: it
// trims to an empty word and is reported as unknown.
std::optional<unsigned> parse(const QString& text, QString* unknown) {
    unsigned fields = 0;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString word = part.trimmed().toLower();
        if (word == QStringLiteral("all")) {
            fields |= AllFields;
            continue;
        }
        bool known = false;
        for (const Field f : Order)
            if (word == QLatin1String(name(f))) {
                fields |= f;
                known = true;
            }
        if (!known) {
            if (unknown) *unknown = part.trimmed();
            return std::nullopt;
        }
    }
    return fields;
}

std::optional<std::int64_t> parseDuration(const QString& text) {
    // The order matters: "ns", "us" and "ms" also end in "s", so they are tried first, and the
    // empty suffix, which fits every text, comes last. "1.5s" reaches the fourth row and gives
    // 1500000000.
    static const struct {
        const char* suffix;
        double ns;
    } units[] = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}, {"", 1e9}};
    const QString t = text.trimmed().toLower();
    for (const auto& u : units) {
        if (!t.endsWith(QLatin1String(u.suffix))) continue;
        bool ok = false;
        const double value = t.chopped(static_cast<qsizetype>(qstrlen(u.suffix))).toDouble(&ok);
        if (!ok || value < 0 || !std::isfinite(value) || value * u.ns > 9e18) return std::nullopt;
        return static_cast<std::int64_t>(std::llround(value * u.ns));
    }
    return std::nullopt;
}

QString durationText(std::int64_t ns) {
    static const struct {
        const char* suffix;
        std::int64_t ns;
    } units[] = {{"s", 1'000'000'000}, {"ms", 1'000'000}, {"us", 1'000}};
    // Largest unit first: 1500000000 is no whole number of seconds but divides by a million,
    // giving "1500ms". Zero would divide by every unit, so it is left to the last line and reads
    // "0ns".
    for (const auto& u : units)
        if (ns != 0 && ns % u.ns == 0) return QString::number(ns / u.ns) + QLatin1String(u.suffix);
    return QString::number(ns) + QStringLiteral("ns");
}

QString words(Field field) {
    switch (field) {
    case ModeField:
        return QStringLiteral("modes");
    case OwnerField:
        return QStringLiteral("owners");
    case MtimeField:
        return QStringLiteral("modification times");
    case LinksField:
        return QStringLiteral("symbolic links");
    case HardLinksField:
        return QStringLiteral("hard links");
    case XattrsField:
        return QStringLiteral("extended attributes");
    case AclField:
        return QStringLiteral("ACLs");
    case HolesField:
        return QStringLiteral("holes");
    }
    return {};
}

} // namespace FieldNames
