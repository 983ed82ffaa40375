#pragma once

#include <QList>
#include <QString>

class QWidget;

// The text a control shows: a label's, a button's, a group box's title, an
// edit's content, or a tab page's caption; empty for anything else.
QString shownText(QWidget *widget);

// The named widgets of our own (Qt names some parts of its widgets too).
QList<QWidget *> namedWidgets(QWidget &window);

// Pairs of named widgets with the same parent (tab pages aside) that lie on
// top of each other, as "a covers b".
QStringList coveredWidgets(const QList<QWidget *> &named);
