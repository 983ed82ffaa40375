#include "settings/IniDocument.h"

#include <QStringView>

namespace
{

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isQuoted(const QString &value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

} // namespace

IniDocument IniDocument::parse(const QString &text)
{
    IniDocument document;
    QStringView rest(text);
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.mid(1);
    for (QStringView raw : rest.split(u'\n')) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            document.m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        Line entry;
        entry.text = line;
        const qsizetype equals = line.indexOf(u'=');
        if (!line.startsWith(u';') && equals >= 0) {
            entry.kind = Line::Key;
            entry.key = line.left(equals).trimmed();
            entry.value = line.mid(equals + 1).trimmed();
        }
        if (document.m_sections.isEmpty())
            document.m_preamble.append(std::move(entry));
        else
            document.m_sections.last().lines.append(std::move(entry));
    }
    return document;
}

const IniDocument::Line *IniDocument::findKey(const QString &section, const QString &key) const
{
    // A section that appears twice is searched in both places, first one first.
    for (const Section &s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (const Line &line : s.lines)
            if (line.kind == Line::Key && sameName(line.key, key))
                return &line;
    }
    return nullptr;
}

IniDocument::Line *IniDocument::findKey(const QString &section, const QString &key)
{
    return const_cast<Line *>(std::as_const(*this).findKey(section, key));
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    if (const Line *line = findKey(section, key))
        return line->value;
    return std::nullopt;
}

bool IniDocument::hasSection(const QString &section) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, section))
            return true;
    return false;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    if (Line *line = findKey(section, key)) {
        if (line->value != value) {
            line->value = value;
            line->changed = true;
        }
        return;
    }
    Line entry;
    entry.kind = Line::Key;
    entry.key = key;
    entry.value = value;
    entry.changed = true;
    // A new key goes to the end of its section (its last occurrence).
    for (qsizetype i = m_sections.size() - 1; i >= 0; --i) {
        if (sameName(m_sections[i].name, section)) {
            m_sections[i].lines.append(entry);
            return;
        }
    }
    m_sections.append({section, {entry}});
}

QString IniDocument::toString() const
{
    QString out;
    const auto writeLines = [&out](const QList<Line> &lines) {
        for (const Line &line : lines) {
            if (line.kind == Line::Key && line.changed)
                out += line.key + u'=' + line.value;
            else
                out += line.text;
            out += u'\n';
        }
    };
    writeLines(m_preamble);
    for (const Section &section : m_sections) {
        if (!out.isEmpty())
            out += u'\n';
        out += u'[' + section.name + QStringLiteral("]\n");
        writeLines(section.lines);
    }
    return out;
}

QString unquote(const QString &value)
{
    return isQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

QString quoteIfNeeded(const QString &value)
{
    QString text = value;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const bool padded = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    if (padded || isQuoted(text))
        return u'"' + text + u'"';
    return text;
}
