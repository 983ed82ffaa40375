#pragma once

#include <QList>
#include <QString>

#include <utility>

class FileLoggedProgram;

// Streams opened and closed one after another, each from the next of 50
// loopback addresses (127.0.0.2 to 127.0.0.51): each reads the stream's
// header and first state, then closes. The program's resident memory is
// taken after each count of opens in checkpoints.
struct StreamChurnResult {
    int opened = 0;
    int notOpened = 0; // refused, or no first state within 5 s
    QList<std::pair<int, qint64>> residentKiBAfter;
    QString summary() const;
};
StreamChurnResult churnStreams(const FileLoggedProgram &program, int total,
                               const QList<int> &checkpoints);

// One address (127.0.0.10) opens count streams and never reads them (whether
// it got one is seen without reading: peeked); then another (127.0.0.20)
// opens a stream, and requests go from 127.0.0.1, while they are all held.
struct StreamHoardResult {
    int hoarded = 0; // streams the hoarding address got
    int hoarderRefused = 0;
    bool otherServed = false;
    int requests = 0;
    int answered = 0;
    QString summary() const;
};
StreamHoardResult hoardStreams(quint16 port, int count, int requests);
