#pragma once

#include "board/BoardDriver.h"

#include <QByteArray>

#include <memory>
#include <vector>

// One client (127.0.0.1) floods card 0 with write/read pairs, each on a
// connection of its own, and reads none of the answers; then another client
// (127.0.0.2) asks card 0 for readanalogchannel(1). What one round came to.
struct FloodRound {
    double otherMs = -1; // how long the other client waited; -1: no answer
    QByteArray otherAnswer;
    int answered = 0; // of the flood: 200 answers
    int busy = 0;     // 503 answers
    int unanswered = 0;
};

// A program on the board with card 0 open and the server listening, and
// rounds floods of pairs write/read pairs against it.
std::vector<FloodRound> floodRounds(std::unique_ptr<BoardDriver> driver, int pairs, int rounds);

// Per round and as median and maximum, each line beginning with the board's name.
void printFloodRounds(const char *board, const std::vector<FloodRound> &rounds);

// Raises this process's open-file limit for the flood's connections (both
// ends are in this process); says so when it cannot.
void makeRoomForFlood(int pairs);
