/*
 * Decides from the characters of the text alone whether an operand names a far side, and splits it
 * into login, host and path at the separating colon.
 */
#include "remote/FarOperand.h"

std::optional<FarLocation> parseFarOperand(const QString& text) {
    const qsizetype at = text.indexOf(u'@');
    qsizetype colon = -1;
    // A bracketed host keeps its colons: the separator follows the closing bracket.
    const qsizetype hostStart = at >= 0 && at < text.indexOf(u':') ? at + 1 : 0;
    if (text.mid(hostStart).startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']', hostStart);
        if (close > 0 && close + 1 < text.size() && text[close + 1] == u':') colon = close + 1;
    } else {
        colon = text.indexOf(u':');
    }
    // Zero counts as none too: ":x" has no login before its colon, so it is local.
    if (colon <= 0) return std::nullopt;
    const QString login = text.left(colon);
    if (login.contains(u'/')) return std::nullopt;
    FarLocation far;
    far.login = login;
    far.host = login.mid(login.lastIndexOf(u'@') + 1);
    // "me@[fe80::1]:x" keeps the login "me@[fe80::1]" while host becomes "fe80::1".
    if (far.host.startsWith(u'[') && far.host.endsWith(u']')) far.host = far.host.mid(1).chopped(1);
    far.path = text.mid(colon + 1);
    if (far.host.isEmpty()) return std::nullopt;
    return far;
}
