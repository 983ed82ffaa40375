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

    // Why a request got no answer, told to the operator: %1 the client's
    // address, %2 where the request came from, %3 why it was refused.
    QString requestRefused = QStringLiteral("No answer to a request from %1 with %2: %3. Further "
                                            "requests like it from this origin are not reported "
                                            "for a minute.");
    QString fromNoOrigin =
        QStringLiteral("no origin (or \"null\", as from a page opened from a file)");
    QString fromOrigin = QStringLiteral("origin \"%1\"");
    QString onlyOriginAllowed = QStringLiteral(
        "only \"%1\" is allowed (--origin, or the allowed origin on the Remote Server page)");
    QString noOriginAllowed = QStringLiteral("the allowed origin is empty, so none is (--origin, "
                                             "or the allowed origin on the Remote Server page)");
    QString notCommandPath = QStringLiteral(
        "\"/%1\" is not a command path. Commands look like /DORIX-COMMAND/CARD0/readallinputs()");
    QString noCommandPath =
        QStringLiteral("it names no command path (the bare address, or not an HTTP GET). "
                       "Commands look like /DORIX-COMMAND/CARD0/readallinputs()");

    // A settings value that does not convert (%1 the value), and where it
    // stands: %1 that error, %2 the file, %3 the section, %4 the key.
    QString invalidInteger = QStringLiteral("\"%1\" is an invalid integer");
    QString invalidBoolean = QStringLiteral("\"%1\" is not a valid boolean.");
    QString settingAt = QStringLiteral("%1 (settings file \"%2\", section [%3], key %4)");
};
