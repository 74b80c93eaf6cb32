#include "FuzzSupport.h"

#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Made once and never destroyed: at exit Qt's own globals may be gone before it.
QCoreApplication *g_app = nullptr;
QTemporaryDir *g_work = nullptr;

// Boxes are dropped, questions answered No (Cancel where there are three buttons).
class SilentMessageService : public MessageService
{
public:
    bool askYesNo(const QString &) override { return false; }
    int askYesNoCancel(const QString &, const QString &) override { return ModalResult::Cancel; }
    void showError(const QString &) override {}
    int showInfo(const QString &) override { return ModalResult::Ok; }
} g_messages;

// Messages of the units under test would slow every run and drown the findings;
// fatal ones still end the process (Qt aborts after the handler).
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

namespace Fuzz {

// Defined by FuzzWidgets.cpp, which only the targets that need widgets link: the
// others (the report and print targets) must run without Qt Widgets.
[[gnu::weak]] QCoreApplication *NewWidgetsApp(int &argc, char **argv);

void Init(int *argc, char ***argv, App app)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    static int n = *argc;
    switch (app) {
    case App::Core: g_app = new QCoreApplication(n, *argv); break;
    case App::Gui: g_app = new QGuiApplication(n, *argv); break;
    case App::Widgets:
        if (!NewWidgetsApp)
            qFatal("a widgets target must link fuzz_widgets");
        g_app = NewWidgetsApp(n, *argv);
        break;
    }
    MessageService::install(&g_messages);
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    if (!g_work->isValid())
        qFatal("no work folder");
    Paths::setProgramDir(g_work->path());
    std::atexit([] { g_work->remove(); });
}

QString WorkDir()
{
    return g_work->path();
}

QString WriteFile(const QString &name, const QByteArray &bytes, const QString &folder)
{
    const QString path = (folder.isEmpty() ? WorkDir() : folder) + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void CopyDeliveredTables(const QString &folder)
{
    const QDir source(QStringLiteral(DIST_DIR "/Daten"));
    const QStringList tables = source.entryList({QStringLiteral("*.adt")}, QDir::Files);
    if (tables.isEmpty())
        qFatal("no delivered tables in %s", DIST_DIR "/Daten");
    QDir().mkpath(folder);
    for (const QString &t : tables) {
        QFile::remove(folder + QLatin1Char('/') + t);
        if (!QFile::copy(source.filePath(t), folder + QLatin1Char('/') + t))
            qFatal("cannot copy %s", qPrintable(t));
        QFile::setPermissions(folder + QLatin1Char('/') + t, QFile::ReadOwner | QFile::WriteOwner);
    }
}

QList<QByteArray> SplitInput(const QByteArray &bytes, const QByteArray &separator, int parts)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    while (out.size() < parts - 1) {
        const qsizetype at = bytes.indexOf(separator, from);
        if (at < 0)
            break;
        out << bytes.mid(from, at - from);
        from = at + separator.size();
    }
    out << bytes.mid(from);
    return out;
}

QList<QByteArray> PiecesEndedBy(const QByteArray &bytes, char end)
{
    QList<QByteArray> out;
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype at = bytes.indexOf(end, from);
        const qsizetype next = at < 0 ? bytes.size() : at + 1;
        out << bytes.mid(from, next - from);
        from = next;
    }
    return out;
}

} // namespace Fuzz
