#include "support/Suites.h"

#include <QTest>

#include <cstdio>
#include <map>
#include <string>

namespace
{

// Filled while the program's statics are made, before main().
std::map<std::string, Suites::Make> &registry()
{
    static std::map<std::string, Suites::Make> suites;
    return suites;
}

} // namespace

bool Suites::add(const char *name, Make make)
{
    return registry().emplace(name, make).second;
}

int Suites::run(int argc, char *argv[])
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s SUITE [Qt Test options]\nsuites:\n", argv[0]);
        for (const auto &suite : registry())
            std::fprintf(stderr, "  %s\n", suite.first.c_str());
        return 2;
    }
    const std::unique_ptr<QObject> suite = found->second();
    // Qt Test takes the arguments after the suite's name as its own.
    argv[1] = argv[0];
    return QTest::qExec(suite.get(), argc - 1, argv + 1);
}
