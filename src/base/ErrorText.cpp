/*
 * Ends a message with a full stop; an empty one stays empty.
 */
#include "base/ErrorText.h"

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}
