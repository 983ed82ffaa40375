#pragma once

#include "platform/SocketAddresses.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

// A socket as the system names it: a descriptor on POSIX, a SOCKET on
// Windows. Both fit, and Qt's socket notifiers take the value as it is.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle NoSocket = -1;

// Why a socket call failed, sorted into what the server acts on.
struct SocketError {
    enum class Kind {
        None,
        WouldBlock,        // nothing to read, no room to write or interrupted: try again later
        Reset,             // the peer reset the connection
        Closed,            // the connection is closed for sending or no longer connected
        AddressNotHere,    // the address is not one of this machine's
        FamilyUnsupported, // the machine has no IPv6
        OutOfResources,    // out of descriptors or memory, for now
        Other,
    };
    Kind kind = Kind::None;
    // The system's own number (errno; WSAGetLastError() on Windows).
    int code = 0;

    bool failed() const { return kind != Kind::None; }
};

// The system's wording of a socket error, in the local 8-bit encoding.
std::string socketErrorText(const SocketError &error);

// What a read or a write came to: the bytes moved, or (none moved) why not.
struct Transferred {
    std::int64_t bytes = 0;
    SocketError error;
};

// One read of what has arrived, at most capacity bytes. No bytes and no
// error: the peer ended the stream.
Transferred receiveSome(SocketHandle socket, char *buffer, std::int64_t capacity);
// The same look at what has arrived, leaving it there for a later read.
Transferred peekSome(SocketHandle socket, char *buffer, std::int64_t capacity);

enum class SendHint {
    Now,        // goes out as soon as it can, as one event of a stream
    EndFollows, // the end of the stream follows at once: the bytes may wait for its segment
};
// One write that never blocks. A peer that has gone away fails it; it never
// ends the program.
Transferred sendSome(SocketHandle socket, const char *bytes, std::int64_t size, SendHint hint);

// Ends the sending direction: the peer receives everything written, then the
// end of the stream. False when the system refused.
bool shutDownSending(SocketHandle socket);
void closeSocket(SocketHandle socket);

// Small writes go out at once instead of waiting for the acknowledgement of
// the one before (no Nagle).
void sendWritesAtOnce(SocketHandle socket);

// The bytes written that the system still holds for the peer: not sent yet,
// or sent and not acknowledged. nullopt where the system cannot tell.
std::optional<std::int64_t> bytesInSendQueue(SocketHandle socket);

// A listening TCP socket, or why there is none.
struct Listening {
    SocketHandle socket = NoSocket;
    SocketError error;
};
// Listens on address, non-blocking and not inherited by child processes. An
// IPv6 socket takes IPv6 only, so "::" and "0.0.0.0" can listen side by side.
// A restart a second after a stop binds although the old connections of the
// port linger in TIME_WAIT (every connection the server closes leaves one); a
// port that another socket listens on is still refused.
Listening listenOn(const SocketAddress &address);

// A connection taken from a listening socket, non-blocking and not inherited
// by child processes; or why none was taken (WouldBlock: none is waiting).
struct Accepted {
    SocketHandle socket = NoSocket;
    SocketAddress peer;
    SocketError error;
};
Accepted acceptNext(SocketHandle listening);

} // namespace platform
