#pragma once

#include <QString>
#include <optional>

// A folder on another machine, named as rsync and scp name one: [USER@]HOST:PATH.
struct FarLocation {
    QString login; // "USER@HOST" as given, what ssh is told to reach
    QString host;  // HOST alone, for messages
    QString path;  // as given after the colon; empty means the far home folder
    QString operand() const { return login + u':' + path; }
};

// A far side when the text reads [USER@]HOST:PATH; an empty optional when it names a
// local folder: no colon, or a slash before the first colon ("./a:b", "/x:y"). A host
// in brackets may hold colons ("[::1]:x", "me@[fe80::1]:x").
std::optional<FarLocation> parseFarOperand(const QString& text);
