#pragma once

#include <QString>

// The answers that the commands share.
namespace CommandAnswer
{
inline const QString Ok = QStringLiteral("OK");
inline const QString Error = QStringLiteral("Error");
} // namespace CommandAnswer
