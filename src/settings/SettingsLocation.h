#pragma once

#include <QString>

#include <optional>

// Where the settings file lies when the command line names none.
struct SettingsLocation {
    QString path;
    // True for the program's own path with ".ini"; false for a file named on
    // the command line or one in the user's configuration folder.
    bool besideProgram = true;
    // The folder may not exist yet; the first save creates it.
    bool createFolder = false;
};

// The program's path with ".ini" while the program's folder is writable (a
// local build, a portable copy); else "k8055-dorix/k8055-dorix.ini" in the
// user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config.
SettingsLocation settingsLocationFor(const QString &programPath, bool programFolderWritable,
                                     const QString &xdgConfigHome, const QString &home);

// The file named on the command line, or settingsLocationFor() with the
// running program, its folder's writability for this user and the environment.
SettingsLocation settingsLocation(const std::optional<QString> &given);
