#pragma once

#include <QString>

// The folder of an installed program's read-only data (language files, the
// lab page): "../share/k8055-dorix" relative to the folder of the binary, so
// /usr/bin/k8055-dorix finds /usr/share/k8055-dorix wherever it is unpacked.
QString dataFolderOf(const QString &programFolder);

// dataFolderOf() for the running program.
QString installedDataFolder();
