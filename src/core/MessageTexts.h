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

    // Why the settings cannot be read or saved: %1 the file, %2 the cause (a
    // cause below, or the system's error text).
    QString settingsUnreadable = QStringLiteral("The settings file \"%1\" cannot be read: %2");
    QString settingsUnsavable = QStringLiteral("The settings cannot be saved to \"%1\": %2");
    QString settingsNotReread =
        QStringLiteral("The settings cannot be saved: \"%1\" cannot be read: %2");
    // Causes: %1 the folder.
    QString folderMissing = QStringLiteral("the folder \"%1\" does not exist");
    QString folderReadOnly = QStringLiteral("the folder \"%1\" is read-only");
    QString folderNotCreated = QStringLiteral("the folder \"%1\" cannot be created");
    QString fileReadOnly = QStringLiteral("the file is read-only");
    // The copy kept of a file that was not loaded whole: %1 the copy, %2 the cause.
    QString copyNotWritten = QStringLiteral("The settings are not saved: the copy of the settings "
                                            "that were not loaded, \"%1\", cannot be written: %2");
    QString copyKept = QStringLiteral("The settings file was not loaded completely; its previous "
                                      "content is kept in \"%1\"");

    // %1 the language file.
    QString languageNotUtf8 = QStringLiteral(
        "The language file \"%1\" is not valid UTF-8; some texts may show wrong characters");
    // %1 the card number, as --open gave it.
    QString cardNotFound = QStringLiteral("Card %1 was not found and cannot be opened");
    // An operator's action that failed without saying why.
    QString actionFailed = QStringLiteral("An unexpected error occurred");
    // %1 the settings file.
    QString mqttPasswordReadable = QStringLiteral(
        "MQTT: the settings file \"%1\" holds the broker password and other users may read it; "
        "make it readable by its owner only (chmod 600)");

    // The MQTT bridge's notices. %1 the broker, %2 the client id.
    QString mqttClientIdTaken = QStringLiteral(
        "MQTT: %1 keeps closing the connection right after it is made: most likely another "
        "client is taking it, connecting with the same client id \"%2\" (another program with "
        "this [MQTT] ClientId, or on this machine with this topic prefix). Each connect knocks "
        "the other off; this program now waits longer between attempts (up to 30 s). Give each "
        "program its own ClientId or topic prefix");
    // %1 the command topic.
    QString mqttRetainedCommand = QStringLiteral("MQTT: a retained command on %1 was not run");
    // %1 the command's size, %2 the command topic, %3 the most a command may have.
    QString mqttCommandTooLong = QStringLiteral(
        "MQTT: a command of %1 bytes on %2 was not run; a command is at most %3 bytes");
    // %1 the answer topic, %2 the response topic asked for, %3 (and %4) the
    // prefixes response topics must lie under.
    QString mqttResponseTopicRefused = QStringLiteral(
        "MQTT: an answer on %1 was not sent to the response topic \"%2\": response topics "
        "must lie under %3");
    QString mqttResponseTopicRefusedEither = QStringLiteral(
        "MQTT: an answer on %1 was not sent to the response topic \"%2\": response topics "
        "must lie under %3 or %4");
};
