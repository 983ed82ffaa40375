#include "app/HeadlessFrontEnd.h"

#include "app/StandardError.h"

#include "core/OperatorNotices.h"
#include "core/PrintableText.h"
#include "core/ProtocolLog.h"

#include <QAbstractEventDispatcher>

#include <cstdio>

HeadlessFrontEnd::HeadlessFrontEnd(ProtocolLog &log, OperatorNotices &notices)
{
    // Buffered and flushed whenever the event loop is about to wait: every
    // line is out before the program goes idle, also into a pipe, and a busy
    // server writes the lines of a round of requests in one system call
    // instead of one per request.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [] { std::fflush(stdout); });
    connect(&log, &ProtocolLog::lineAppended, this, [](const QString &line) {
        const QByteArray bytes = printableText(line).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
    });
    connect(&notices, &OperatorNotices::errorReported, this, &printToStandardError);
    connect(&notices, &OperatorNotices::noticeReported, this, &printToStandardError);
}
