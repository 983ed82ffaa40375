#pragma once

#include <QString>

// The process's soft limit of open files, before and after start-up raised
// it. Every connection the server holds takes a descriptor, and desktop
// sessions start programs with a soft limit of 1024 while their hard limit
// allows far more. 0 stands for no limit.
struct OpenFileLimit {
    quint64 before = 0;
    quint64 now = 0;

    // One line for the operator: the figure, and what it was raised from.
    QString description() const;
};

// Raises the soft limit of open files to the hard limit, as servers commonly
// do. The program waits with poll(), never select(), so descriptors above
// 1024 are safe.
OpenFileLimit raiseOpenFileLimit();
