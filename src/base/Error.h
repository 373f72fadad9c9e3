#pragma once

#include <QString>
#include <cstring>
#include <exception>

// The program's one error type: a failure that reaches the user as its message.
class PairviewError : public std::exception {
public:
    explicit PairviewError(QString message)
        : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The system's text for an error number, as the user reads it after the program's own.
inline QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
