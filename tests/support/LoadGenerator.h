#pragma once

#include "support/Waits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One kind of request in a load mix and what must come back for it.
struct LoadRequest {
    enum class Expect {
        Answer,   // a response starting with head (and equal to head + body when body is set)
        NoAnswer, // the server closes without writing anything (with a reset
                  // when it left input unread)
    };
    QByteArray bytes;
    Expect expect = Expect::Answer;
    QByteArray head;
    std::optional<QByteArray> body;
    // Bodies that must never come back (e.g. "Error" from an open card).
    QList<QByteArray> forbiddenBodies;
};

// What a load run saw.
struct LoadResult {
    qint64 requests = 0;    // exchanges started
    qint64 asExpected = 0;  // answered (or closed unanswered) exactly as expected
    qint64 wrongAnswer = 0; // the server answered something else
    qint64 unanswered = 0;  // no end of stream before the per-request deadline
    qint64 failed = 0;      // connect refused, reset, or another socket error
    qint64 elapsedMs = 0;
    QStringList firstProblems; // a few descriptions, for failure messages

    bool allAsExpected() const { return asExpected == requests && requests > 0; }
    QString summary() const;
};

// Drives a server on 127.0.0.1 with many concurrent connections from one
// thread (epoll, non-blocking sockets): each connection sends one request of
// the mix, in turn, reads until the server ends the stream, checks the
// answer, closes normally and starts the next exchange. It blocks the calling
// thread, so the server must run in another process.
class LoadGenerator
{
public:
    LoadGenerator(quint16 port, QList<LoadRequest> mix, int connections);

    // Called with the number of finished exchanges every progressStep of them
    // (for sampling the server's memory while it runs).
    std::function<void(qint64 finished)> progress;
    qint64 progressStep = 10000;
    // An exchange that has not ended by then counts as unanswered.
    int perRequestTimeoutMs = WaitMs;

    LoadResult run(qint64 total);

private:
    quint16 m_port;
    QList<LoadRequest> m_mix;
    int m_connections;
};

// The resident memory of a process in KiB (VmRSS from /proc), 0 when unknown.
qint64 residentKiB(qint64 pid);

// The value below which the fraction p (0..1) of values lie; whenEmpty for none.
double percentile(std::vector<double> values, double p, double whenEmpty = 0);
