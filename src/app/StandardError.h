#pragma once

#include <QString>

// One line for the operator on standard error, "k8055-dorix: text", with
// control characters made visible (the text may quote a request). Whatever
// standard output holds goes out first, so the two streams stay in order.
void printToStandardError(const QString &text);
