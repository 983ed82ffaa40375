// The program of the window's suites: as QTEST_MAIN with Qt Widgets.
#include "support/Suites.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return Suites::run(argc, argv);
}
