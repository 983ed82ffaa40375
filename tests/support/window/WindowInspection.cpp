/*
 * Inspects a window's widget tree: namedWidgets() gathers the list that coveredWidgets() checks
 * for overlaps, while shownText() reads a single widget by its type.
 */
#include "support/window/WindowInspection.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>

QString shownText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        return memo->toPlainText();
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget holding the caption
    // is the page's grandparent.
    if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget()))
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            return tabs->tabText(tabs->indexOf(widget));
    return {};
}

QList<QWidget *> namedWidgets(QWidget &window)
{
    QList<QWidget *> named;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        // The prefixes are case-sensitive; ErrorNotice must match in full.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) &&
            !name.startsWith(QLatin1String("Scroll")) && name != QLatin1String("ErrorNotice"))
            named.append(widget);
    }
    return named;
}

QStringList coveredWidgets(const QList<QWidget *> &named)
{
    QStringList covered;
    // Comparing addresses takes each pair once and never a widget with itself, so the order of
    // names can vary between runs. Geometry is relative to the parent, hence siblings only; hidden
    // ones count too.
    for (QWidget *a : named)
        for (QWidget *b : named)
            if (a < b && a->parentWidget() == b->parentWidget() &&
                !qobject_cast<QStackedWidget *>(a->parentWidget()) &&
                a->geometry().intersects(b->geometry()))
                covered << a->objectName() + QStringLiteral(" covers ") + b->objectName();
    return covered;
}
