#include "app/window/LogView.h"

#include <QScrollBar>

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
    m_pending.append(line);
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void LogView::setLines(const QStringList &lines)
{
    m_pending.clear();
    m_batchTimer.stop();
    setPlainText(lines.join(u'\n'));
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
