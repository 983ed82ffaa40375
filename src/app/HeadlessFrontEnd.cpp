#include "app/HeadlessFrontEnd.h"

#include "core/Core.h"

#include <cstdio>

HeadlessFrontEnd::HeadlessFrontEnd(Core &core)
{
    // Line-buffered, so each line goes out as it is appended, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    connect(&core.log(), &ProtocolLog::lineAppended, this, [](const QString &line) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
    });
    connect(&core, &Core::errorReported, this, [](const QString &text) {
        std::fflush(stdout);
        std::fprintf(stderr, "k8055-dorix: %s\n", qPrintable(text));
        std::fflush(stderr);
    });
}
