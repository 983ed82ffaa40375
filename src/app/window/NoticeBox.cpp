#include "app/window/NoticeBox.h"

#include <QApplication>
#include <QEvent>

NoticeBox::NoticeBox(const QString &title, QWidget *parent)
    : QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, parent)
{
    setObjectName(QStringLiteral("ErrorNotice"));
    // The texts may quote a request or a file: never take them for markup.
    setTextFormat(Qt::PlainText);
    setModal(false);
    setWindowModality(Qt::NonModal);
    // A notice arrives while the operator types: it must not take the keys
    // (Return would close it unread). The first keeps the window manager
    // from activating it when it appears, the second from focusing it at all.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // Dismissed (its button, or closed): what it listed has been read.
    connect(this, &QDialog::finished, this, [this] {
        m_texts.clear();
        m_dropped = 0;
        m_handBackTo = nullptr;
    });
}

bool NoticeBox::add(const QString &text)
{
    if (m_texts.contains(text))
        return false;
    m_texts.append(text);
    if (m_texts.size() > MaxShown) {
        m_texts.removeFirst();
        ++m_dropped;
    }
    showTexts();
    return true;
}

void NoticeBox::showTexts()
{
    QString shown = m_texts.join(QStringLiteral("\n\n"));
    if (m_dropped > 0)
        shown = QStringLiteral("(+%1)\n\n").arg(m_dropped) + shown;
    setText(shown);
}

void NoticeBox::showQuietly()
{
    if (isVisible())
        return;
    m_handBackTo = QApplication::activeWindow();
    show();
}

bool NoticeBox::event(QEvent *event)
{
    // Activated on appearing all the same (some platforms and window managers
    // ignore the hints): the keys go back where they were going.
    if (event->type() == QEvent::WindowActivate && m_handBackTo && m_handBackTo != this) {
        QWidget *back = m_handBackTo;
        m_handBackTo = nullptr;
        if (back->isVisible())
            back->activateWindow();
    }
    return QMessageBox::event(event);
}
