#include "app/OpenFileLimit.h"

#include <sys/resource.h>

namespace
{

quint64 figure(rlim_t limit)
{
    return limit == RLIM_INFINITY ? 0 : quint64(limit);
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
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return {};
    OpenFileLimit limit;
    limit.before = figure(files.rlim_cur);
    if (files.rlim_cur != files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    limit.now = figure(files.rlim_cur);
    return limit;
}
