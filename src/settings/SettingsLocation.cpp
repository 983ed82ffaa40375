/*
 * Chooses where the settings file lies. settingsLocation() returns a given path unchanged;
 * otherwise it collects the program path, the folder's writability and the settings folders from
 * the running system and leaves the choice to settingsLocationFor(), which itself only looks on
 * disk for the data folder.
 */
#include "settings/SettingsLocation.h"

#include "platform/FolderAccess.h"
#include "platform/UserFolders.h"
#include "settings/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace
{

QString besideProgram(const QString &programPath)
{
    const QFileInfo program(programPath);
    // Only the last suffix is dropped: "tool.v2.exe" becomes "tool.v2.ini".
    return program.dir().filePath(program.completeBaseName() + QStringLiteral(".ini"));
}

bool isInstalled(const QString &programPath)
{
    return QFileInfo(dataFolderOf(QFileInfo(programPath).absolutePath())).isDir();
}

} // namespace

SettingsLocation settingsLocationFor(const QString &programPath, bool programFolderWritable,
                                     const QString &xdgConfigHome, const QString &home)
{
    if (programFolderWritable && !isInstalled(programPath))
        return {besideProgram(programPath), true, false};
    // A relative $XDG_CONFIG_HOME is invalid and is to be ignored.
    const QString configHome = QDir::isAbsolutePath(xdgConfigHome)
                                   ? xdgConfigHome
                                   : QDir(home).filePath(QStringLiteral(".config"));
    // cleanPath() removes the doubled slash that a configuration folder ending in "/" would leave.
    return {QDir::cleanPath(configHome + QStringLiteral("/k8055-dorix/k8055-dorix.ini")), false,
            true};
}

SettingsLocation settingsLocation(const std::optional<QString> &given)
{
    if (given)
        return {*given, false, false};
    // The path is known only once the application object exists, so this must not run before then.
    const QString program = QCoreApplication::applicationFilePath();
    // The save writes a new file beside the old one.
    const bool writable = platform::mayCreateFilesIn(QFileInfo(program).filesystemAbsolutePath());
    const QString settingsFolder =
        QString::fromStdU16String(platform::userSettingsFolder().u16string());
    return settingsLocationFor(program, writable, settingsFolder, QDir::homePath());
}
