#pragma once

#include <QString>

// Texts the program writes itself (log lines, the server button's captions).
// Built-in English values; the language file may replace each of them.
struct MessageTexts {
    QString startServer = QStringLiteral("START Server");
    QString stopServer = QStringLiteral("STOP Server");
    QString waitConnection = QStringLiteral("The server is running. Waiting for connection...");
    QString startProblem = QStringLiteral("Problem with the start of server");
    QString serverNotStart = QStringLiteral("Server can not start!");
    QString connectUsb = QStringLiteral("First connect the K8055 board...");
    QString unexpectedError =
        QStringLiteral("An unexpected error occurred - the server will be restarted!");
    QString serverStopped = QStringLiteral("Server stopped");
    QString noDeviceFound = QStringLiteral("No USB device found Error!");
    // Every "%A", in either letter case, becomes the card number.
    QString cardFound = QStringLiteral("K8055 Card Addr. %A found");
    QString statusChecked = QStringLiteral("Status checked - O.K.");
};
