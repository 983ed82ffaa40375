#pragma once

#include <QObject>
#include <QString>

// The channel to the operator for what the protocol log does not show. Each
// front end shows what comes through it without blocking: never a modal dialog.
class OperatorNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A failure the operator must see (a bad number in a request or in the
    // port edit).
    void reportError(const QString &text) { emit errorReported(text); }
    // Something the operator should know that is not a failure of the
    // program (why a page got no answer).
    void reportNotice(const QString &text) { emit noticeReported(text); }

signals:
    void errorReported(const QString &text);
    void noticeReported(const QString &text);
};
