#include "app/window/LogView.h"

#include "core/PrintableText.h"

#include <QScrollBar>

namespace
{

// One log line stays one line on screen: control characters and the two
// Unicode separators, which the text view would break the line at, come from
// remote requests and are shown as escapes.
QString shownLine(const QString &line)
{
    QString text = printableText(line);
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

} // namespace

LogView::LogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchIntervalMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &LogView::flush);
}

void LogView::appendLine(const QString &line)
{
    m_pending.append(shownLine(line));
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void LogView::setLines(const QStringList &lines)
{
    m_pending.clear();
    m_batchTimer.stop();
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString &line : lines)
        shown.append(shownLine(line));
    setPlainText(shown.join(u'\n'));
    scrollToNewest();
}

void LogView::clearLines()
{
    m_pending.clear();
    m_batchTimer.stop();
    clear();
}

void LogView::flush()
{
    m_batchTimer.stop();
    if (m_pending.isEmpty())
        return;
    // One append of many lines costs one layout pass instead of one per line.
    appendPlainText(m_pending.join(u'\n'));
    m_pending.clear();
    scrollToNewest();
}

void LogView::scrollToNewest()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
