#pragma once

#include "engine/run/Finding.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// What the processes of a shared run send each other, as bytes: numbers in as few bytes as
// they need, texts as their UTF-16 code units (a name's lone surrogates included), findings
// and notes whole. The bytes of findings and notes are counted apart: the rest is the
// traffic that the work itself costs.
class WireOut {
public:
    void number(std::uint64_t n);
    void signedNumber(std::int64_t n);
    void text(const QString& s);
    void finding(const Finding& f);
    void note(const Note& n);
    // A pass 2 finding's place in pass 2's order (counted with the findings).
    void place(std::string_view place);
    const QByteArray& bytes() const { return bytes_; }
    std::uint64_t findingBytes() const { return findingBytes_; }

private:
    QByteArray bytes_;
    std::uint64_t findingBytes_ = 0;
};

// Reads what WireOut wrote; a message cut short or longer than its parts raises.
class WireIn {
public:
    explicit WireIn(QByteArray bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t number();
    std::int64_t signedNumber();
    QString text();
    Finding finding();
    Note note();
    std::string place();
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    unsigned char byte();
    QByteArray bytes_;
    qsizetype at_ = 0;
};
