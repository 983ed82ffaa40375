#include "settings/DataFolder.h"

#include <QCoreApplication>
#include <QDir>

QString dataFolderOf(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/k8055-dorix"));
}

QString installedDataFolder()
{
    return dataFolderOf(QCoreApplication::applicationDirPath());
}
