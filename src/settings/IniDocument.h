#pragma once

#include <QList>
#include <QString>

#include <optional>

// An INI text held line by line, so that a rewrite keeps what it does not
// touch: comment lines, unknown sections and keys, and the place of every
// existing key. Lines are trimmed; names match without regard to letter case;
// a key line is split at its first "=". Values are kept as they stand (see
// unquote() for the settings file's quoting).
class IniDocument
{
public:
    IniDocument() = default;
    static IniDocument parse(const QString &text);

    // The value of the first matching key, trimmed; nullopt when missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;

    // Changes the first matching key in place, or appends the key to the end
    // of its section, or appends the section to the end of the document.
    void setValue(const QString &section, const QString &key, const QString &value);

    // Sections separated by one empty line, "\n" line ends.
    QString toString() const;

private:
    struct Line {
        enum Kind { Key, Other } kind = Other; // Other: comments and anything unparsed
        QString key;                           // as spelled in the file
        QString value;
        QString text; // the trimmed line, written back while the key is untouched
        bool changed = false;
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };

    Line *findKey(const QString &section, const QString &key);
    const Line *findKey(const QString &section, const QString &key) const;

    QList<Line> m_preamble; // lines before the first section
    QList<Section> m_sections;
};

// A value enclosed in a matching pair of double or single quotes, without them.
QString unquote(const QString &value);
// The value as it must be written so that trimming and unquote() give it back
// unchanged; line breaks, which a line-based file cannot hold, become blanks.
QString quoteIfNeeded(const QString &value);
