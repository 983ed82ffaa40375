#include "settings/SettingsLocation.h"

#include "settings/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace
{

QString besideProgram(const QString &programPath)
{
    const QFileInfo program(programPath);
    return program.dir().filePath(program.completeBaseName() + QStringLiteral(".ini"));
}

// Whether this process may create and rename files in the folder: the save
// writes a new file beside the old one. access(2) answers for the real user,
// so root is told yes unless the file system is mounted read-only.
bool isWritableFolder(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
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
    return {QDir::cleanPath(configHome + QStringLiteral("/k8055-dorix/k8055-dorix.ini")), false,
            true};
}

SettingsLocation settingsLocation(const std::optional<QString> &given)
{
    if (given)
        return {*given, false, false};
    const QString program = QCoreApplication::applicationFilePath();
    return settingsLocationFor(program, isWritableFolder(QFileInfo(program).absolutePath()),
                               qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}
