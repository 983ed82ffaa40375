#pragma once

#include <QObject>

class OperatorNotices;
class ProtocolLog;

// No window: protocol log lines go to standard output as they are appended,
// errors and notices for the operator to standard error.
class HeadlessFrontEnd : public QObject
{
    Q_OBJECT
public:
    HeadlessFrontEnd(ProtocolLog &log, OperatorNotices &notices);
};
