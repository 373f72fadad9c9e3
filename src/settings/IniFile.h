#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A plain INI file: sections and entries stay in file order, section and key names
// compare without regard to ASCII case, comments and unknown entries are kept. A value
// is the text after the first "=" without surrounding blanks; a value that would not
// survive that (outer blanks, a leading double quote, control characters) is written
// double-quoted with backslash escapes. Values are stored as the bytes of the names
// they hold, so a path that is not UTF-8 reads back unchanged.
class IniFile {
public:
    explicit IniFile(QString fileName);
    const QString& fileName() const { return fileName_; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    // One "Key=Value" text per entry of the section, in file order.
    QStringList readSectionValues(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void eraseSection(const QString& section);

    // Writes the whole file to a temporary file beside it, flushes it to disk and renames
    // it over the old one; fails with "Unable to write to <file>" and leaves the old one whole.
    void save() const;

    static QString encodeValue(const QString& value);
    static QString decodeValue(QStringView raw);

private:
    struct Line {
        QString text; // the line as read or as it will be written
        QString key;  // empty for comments, blank lines and section headers
    };
    struct Section {
        QString name; // empty for the lines before the first section
        std::vector<Line> lines;
    };

    void load();
    static QString valueOf(const Line& line);
    const Section* findSection(const QString& name) const;
    const Line* findEntry(const QString& section, const QString& key) const;

    QString fileName_;
    std::vector<Section> sections_;
};
