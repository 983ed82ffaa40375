#pragma once

#include <QObject>

class Core;

// No window: protocol log lines go to standard output as they are appended,
// errors and notices for the operator to standard error.
class HeadlessFrontEnd : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessFrontEnd(Core &core);
};
