// A test program's start as the suite builds it (with TestTemp.cpp) that leaves a
// temporary folder behind on purpose; prints where it was made.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir left;
    left.setAutoRemove(false);
    std::printf("%s\n", qPrintable(left.path()));
    return left.isValid() ? 0 : 1;
}
