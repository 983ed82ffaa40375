#pragma once

#include "settings/IniDocument.h"

#include <QString>

#include <array>

class ControlModels;
class FrontEndHooks;
class OperatorNotices;
struct SettingKey;
struct MessageTexts;

// What loading yields besides the controls: whether the cards and the server
// were in use at the last save. Start-up acts on them, nothing else.
struct StartupFlags {
    bool serverStart = false;
    std::array<bool, 4> cardStart{};
};

struct SettingsLoad {
    // False when a value failed to convert (or the file could not be read):
    // the keys after it were not read, and start-up must not re-open cards or
    // start the server.
    bool complete = true;
    StartupFlags flags;
};

// The settings file: every operator setting, read once at start-up into the
// control models (each change handler runs as the value is set) and written
// whole on request and at shut-down.
class SettingsFile
{
public:
    // The controls are found by name among the models; what cannot be read
    // or saved is reported through notices, in the language of the message
    // texts. With createFolder, a missing
    // folder of the file is made at the first save (the user's configuration
    // folder); otherwise it is reported.
    SettingsFile(ControlModels &models, const MessageTexts &texts, OperatorNotices &notices,
                 FrontEndHooks &frontEnd, const QString &path, bool createFolder = false);

    const QString &path() const { return m_path; }
    // The file as the last load() read it; empty when it was missing or
    // unreadable. For the parts of the program that read sections of their own.
    const IniDocument &document() const { return m_document; }

    // A missing file reads nothing. A value that does not convert stops
    // loading at its key and is reported to the operator. A place where the
    // file cannot be saved later is reported now, while it can still be mended.
    SettingsLoad load();
    // SaveSettingToINI. The file on disk is always whole: the old one or the
    // new one. Returns false, after reporting why, when it could not be written.
    bool save();

private:
    void reportIfUnsavable();
    void reportUnconverted(const QString &error, const SettingKey &key);

    ControlModels &m_models;
    const MessageTexts &m_texts;
    OperatorNotices &m_notices;
    FrontEndHooks &m_frontEnd;
    QString m_path;
    bool m_createFolder;
    IniDocument m_document;
    // After a load that stopped early the file still holds settings that were
    // never read; the next save keeps a copy of it beside the new one.
    bool m_keepCopyOnSave = false;
};
