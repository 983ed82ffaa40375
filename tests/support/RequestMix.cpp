/*
 * Builds raw HTTP requests together with the answers the load runs expect for them. get() and
 * plainGet() make the request bytes, answered() and ok() pair them with the expected head and
 * body, and reads(), writes() and generators() collect them into lists by kind. interleave() then
 * merges such lists into one sequence. Nothing is shared between calls, so each call builds its
 * lists anew.
 */
#include "support/RequestMix.h"

#include <QRandomGenerator>

namespace RequestMix
{

namespace
{

// Without a body argument the expected body stays unset, for answers whose content varies, but
// "Error" and an empty body are still listed as forbidden.
LoadRequest answered(const QByteArray &path, std::optional<QByteArray> body = {})
{
    LoadRequest request;
    request.bytes = get(path);
    request.head = okHead();
    request.body = std::move(body);
    request.forbiddenBodies = {QByteArray("Error"), QByteArray()};
    return request;
}

LoadRequest ok(const QByteArray &path)
{
    return answered(path, QByteArray("OK"));
}

} // namespace

QByteArray get(const QByteArray &path)
{
    return "GET /" + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://lab.example\r\n"
           "Accept: */*\r\n\r\n";
}

// Each line in headers must end with its own CRLF, because the one added here is the blank line
// that ends the request.
QByteArray plainGet(const QByteArray &path, const QByteArray &headers)
{
    return "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The seed alone decides the sequence, so a run can be repeated. The array starts
    // uninitialized because the loop writes every byte.
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.generate() & 0xFF);
    return bytes;
}

QByteArray okHead()
{
    return "HTTP/1.1 200 OK\r\n"
           "Access-Control-Allow-Origin: *\r\n"
           "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
           "Content-Type: text/plain\r\n"
           "\r\n";
}

QList<LoadRequest> reads()
{
    QList<LoadRequest> list = {
        answered("DORIX-COMMAND/CARD0/readallinputs()"),
        answered("DORIX-COMMAND/CARD0/readanalogchannel(1)"),
        answered("DORIX-COMMAND/CARD0/readdigitalchannel(3)"),
        answered("DORIX-COMMAND/CARD0/readcounter(1)"),
        answered("DORIX-COMMAND/CARD0/readbothcounters()"),
        answered("DORIX-COMMAND/CARD0/readstatus()"),
        answered("DORIX-COMMAND/CARD0/jsonstatus()"),
        answered("DORIX-COMMAND/CARD0/readbackanalogout()"),
        answered("DORIX-COMMAND/CARD3/searchdevices()", QByteArray("0")),
    };

    // Swapping the first three bytes, "GET", for "OPTIONS" keeps the path and the Origin header as
    // they were.
    LoadRequest preflight = answered("DORIX-COMMAND/CARD0/readalldigital()");
    preflight.bytes.replace(0, 3, "OPTIONS");
    list << preflight;

    // Built by hand instead of with answered(), which would expect the 200 head.
    LoadRequest unknown;
    unknown.bytes = get("DORIX-COMMAND/CARD0/ReadAllAnalog()");
    unknown.head = "HTTP/1.1 403 Forbidden\r\n";
    list << unknown;

    LoadRequest favicon;
    favicon.bytes = get("favicon.ico");
    favicon.expect = LoadRequest::Expect::NoAnswer;
    list << favicon;
    return list;
}

QList<LoadRequest> writes()
{
    QList<LoadRequest> list;
    for (int value : {0, 77, 200, 255})
        list << ok("DORIX-COMMAND/CARD0/outputanalogchannel(1," + QByteArray::number(value) + ")");
    list << ok("DORIX-COMMAND/CARD0/outputallanalog(12,34)")
         << ok("DORIX-COMMAND/CARD0/setanalogchannel(1)")
         << ok("DORIX-COMMAND/CARD0/clearanalogchannel(1)")
         << ok("DORIX-COMMAND/CARD0/writealldigital(165)")
         << ok("DORIX-COMMAND/CARD0/setdigitalchannel(2)")
         << ok("DORIX-COMMAND/CARD0/cleardigitalchannel(8)")
         << ok("DORIX-COMMAND/CARD0/setalldigital()") << ok("DORIX-COMMAND/CARD0/clearalldigital()")
         << ok("DORIX-COMMAND/CARD0/resetcounter(1)")
         << ok("DORIX-COMMAND/CARD0/setcounterdebouncetime(2,10)");
    return list;
}

// The order matters: type, frequency and interval are set before the start, and the type changes
// once more while the generator runs, before the stop.
QList<LoadRequest> generators()
{
    // Output 2, at the highest frequency: its timer ticks every millisecond
    // while the requests come in.
    return {ok("DORIX-COMMAND/CARD0/generatortype(2,1)"),
            ok("DORIX-COMMAND/CARD0/generatorfrequency(2,10)"),
            ok("DORIX-COMMAND/CARD0/generatortimeinterval(2,1)"),
            ok("DORIX-COMMAND/CARD0/generatorstart(2)"),
            ok("DORIX-COMMAND/CARD0/generatortype(2,5)"),
            ok("DORIX-COMMAND/CARD0/generatorstop(2)")};
}

// Takes the first entry of each list, then the second of each, and passes over lists that have run
// out. Lists a with three entries and b with one give a0, b0, a1, a2, so nothing is lost and each
// list keeps its own order.
QList<LoadRequest> interleave(const QList<QList<LoadRequest>> &lists)
{
    QList<LoadRequest> mixed;
    qsizetype longest = 0;
    for (const auto &list : lists)
        longest = std::max(longest, list.size());
    for (qsizetype i = 0; i < longest; ++i)
        for (const auto &list : lists)
            if (i < list.size())
                mixed << list[i];
    return mixed;
}

} // namespace RequestMix
