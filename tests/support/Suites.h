#pragma once

#include <QObject>

#include <memory>

// The suites of a test program. Each *_test.cpp registers its test object
// under its file's name; the program runs the one suite its first argument
// names (CTest gives every suite a test of its own) and hands the other
// arguments to Qt Test. Suites share a program to share its build and link,
// never a process.
namespace Suites
{
using Make = std::unique_ptr<QObject> (*)();
bool add(const char *name, Make make);
// For main(), once the application object exists: runs the named suite, or
// lists the suites when none is named.
int run(int argc, char *argv[]);
} // namespace Suites

// In place of QTEST_MAIN: registers TestObject as the suite `name`.
#define DORIX_TEST_SUITE(TestObject, name)                                                         \
    namespace                                                                                      \
    {                                                                                              \
    const bool suiteRegistered =                                                                   \
        Suites::add(name, [] { return std::unique_ptr<QObject>(new TestObject); });                \
    }
