#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ControlModels;

// What a newcomer needs after a headless start: where to send commands, which
// pages may send them and where the lab page is.
struct ServingFacts {
    bool listening = false;
    int port = 0;
    QList<int> openCards;
    QList<int> foundCards;
    QString allowedOrigin;
    // Empty when there is none to be found.
    QString labPage;
    // "0.0.0.0:8080", "[::1]:8080": where it listens.
    QStringList listeningOn;
    // Why the last start could not listen; empty when it did or none was tried.
    QString listenProblem;
};

ServingFacts servingFacts(const ControlModels &models, const QString &labPage);

// One line for standard error.
QString startUpSummary(const ServingFacts &facts);

// The lab page: installed beside the program (<prefix>/bin and
// <prefix>/share/k8055-dorix/web), else the one in the source tree this
// program was built from; empty when neither exists.
QString labPagePath(const QString &programDir, const QString &sourceWebDir);

// labPagePath() for this program and the source tree it was built from.
QString installedOrSourceLabPage();
