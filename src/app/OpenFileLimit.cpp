#include "app/OpenFileLimit.h"

#include "platform/ProcessLimits.h"

#include <optional>

namespace
{

quint64 figure(std::uint64_t limit)
{
    return limit == platform::NoOpenFileLimit ? 0 : quint64(limit);
}

QString shown(quint64 limit)
{
    return limit == 0 ? QStringLiteral("unlimited") : QString::number(limit);
}

} // namespace

QString OpenFileLimit::description() const
{
    if (now == before)
        return QStringLiteral("open files: up to %1").arg(shown(now));
    return QStringLiteral("open files: up to %1 (raised from %2)").arg(shown(now), shown(before));
}

OpenFileLimit raiseOpenFileLimit()
{
    std::optional<platform::OpenFileLimits> files = platform::openFileLimits();
    if (!files)
        return {};
    OpenFileLimit limit;
    limit.before = figure(files->soft);
    if (files->soft != files->hard) {
        const platform::OpenFileLimits raised{files->hard, files->hard};
        if (platform::setOpenFileLimits(raised))
            files = raised;
    }
    limit.now = figure(files->soft);
    return limit;
}
