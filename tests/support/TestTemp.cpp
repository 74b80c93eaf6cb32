// The temporary folder of a test program. add_qt_tests names a folder in the
// program's home under the build folder (HEATSERVICE_TEST_TMPDIR); before main it is
// made and becomes TMPDIR, so every temporary file and folder of the program and of
// the programs it starts lands there, and it is removed when the program ends.
// Whatever a program that aborted left stays in its home, which the next run empties:
// nothing collects in the system's temporary folder.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QString g_folder;

void removeFolder()
{
    if (!g_folder.isEmpty())
        QDir(g_folder).removeRecursively();
}

const bool g_installed = [] {
    const QByteArray folder = qgetenv("HEATSERVICE_TEST_TMPDIR");
    // Only a folder named for this purpose: a TMPDIR of the user's is never removed.
    if (folder.isEmpty() || !QDir().mkpath(QFile::decodeName(folder)))
        return false;
    g_folder = QFile::decodeName(folder);
    qputenv("TMPDIR", folder);
    std::atexit(removeFolder);
    return true;
}();

} // namespace
