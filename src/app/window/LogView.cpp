#include "app/window/LogView.h"

#include "core/PrintableText.h"

#include <QKeyEvent>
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

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &LogView::noteScrollPosition);
    // Lines are laid out lazily, so the end moves after an append too. Only
    // a view that was at the old end goes along.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        const bool wasAtEnd = bar->value() >= m_lastMaximum;
        m_lastMaximum = maximum;
        if (m_following && wasAtEnd)
            scrollToNewest();
        else
            noteScrollPosition();
    });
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
    m_following = true;
    scrollToNewest();
}

void LogView::clearLines()
{
    m_pending.clear();
    m_batchTimer.stop();
    clear();
    m_following = true;
    m_lastMaximum = 0;
}

void LogView::flush()
{
    m_batchTimer.stop();
    if (m_pending.isEmpty())
        return;
    noteScrollPosition();
    const int readingAt = verticalScrollBar()->value();
    // One append of many lines costs one layout pass instead of one per line.
    appendPlainText(m_pending.join(u'\n'));
    m_pending.clear();
    if (m_following)
        scrollToNewest();
    else
        keepPosition(readingAt);
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_End) {
        m_following = true;
        scrollToNewest();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Home) {
        m_following = false;
        keepPosition(0);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // Page Up and Down move the scroll bar without telling.
    noteScrollPosition();
}

void LogView::noteScrollPosition()
{
    if (m_placing)
        return;
    const QScrollBar *bar = verticalScrollBar();
    m_following = bar->value() >= bar->maximum();
}

void LogView::keepPosition(int value)
{
    m_placing = true;
    verticalScrollBar()->setValue(value);
    m_placing = false;
}

void LogView::scrollToNewest()
{
    keepPosition(verticalScrollBar()->maximum());
}
