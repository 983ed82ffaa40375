#include "app/StandardError.h"

#include "core/PrintableText.h"

#include <cstdio>

void printToStandardError(const QString &text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "k8055-dorix: %s\n", qPrintable(printableText(text)));
    std::fflush(stderr);
}
