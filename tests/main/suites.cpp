// The program of the suites that need no window: as QTEST_GUILESS_MAIN.
#include "support/Suites.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return Suites::run(argc, argv);
}
