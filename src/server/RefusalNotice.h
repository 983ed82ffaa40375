#pragma once

#include <QString>

struct MessageTexts;
struct RequestRefusal;

// What the operator is told about a request that got no answer: who sent it,
// why it was refused and what the server would have taken instead, in the
// language of the message texts.
QString refusalNotice(const RequestRefusal &refusal, const MessageTexts &texts);

// Refusals of one reason from one origin share a key, so they are reported
// once per interval rather than once per request.
QString refusalKey(const RequestRefusal &refusal);
