#include "server/SendAttempts.h"

bool sendInAttempts(QByteArrayView response,
                    const std::function<qsizetype(QByteArrayView rest)> &write)
{
    qsizetype accepted = 0;
    for (int attempt = 1; attempt <= SendAttemptLimit; ++attempt) {
        const qsizetype written = write(response.sliced(accepted));
        if (written > 0)
            accepted += written;
        if (accepted >= response.size())
            return true;
    }
    return false;
}
