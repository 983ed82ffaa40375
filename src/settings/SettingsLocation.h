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

// "k8055-dorix/k8055-dorix.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config) for an
// installed program (one with its data folder, see dataFolderOf()), whoever
// runs it: root may write to /usr/bin, yet settings do not belong there.
// Otherwise (a build tree, a portable copy) the program's path with ".ini"
// while the program's folder is writable, else the configuration folder.
SettingsLocation settingsLocationFor(const QString &programPath, bool programFolderWritable,
                                     const QString &xdgConfigHome, const QString &home);

// The file named on the command line, or settingsLocationFor() with the
// running program, its folder's writability for this user and the system's
// folder for settings in place of $XDG_CONFIG_HOME (on Windows %APPDATA%, so
// an installed program keeps its settings in %APPDATA%\k8055-dorix).
SettingsLocation settingsLocation(const std::optional<QString> &given);
