// Time from process start to the main window shown, offscreen, for Kora (on the
// delivered program folder), Quillo (on a small print file, and as the editor) and
// Tabwick (on the delivered alias, so the database selection does not come first),
// against a bare QApplication with one window measured in the same run.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kRuns = 15;

struct Figures
{
    double median = 0;
    double min = 0;
    double max = 0;
};

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

// One start: milliseconds until the program writes "shown", or nothing on failure.
std::optional<double> startOnce(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    QByteArray out;
    while (!out.contains("shown\n")) {
        if (!p.waitForReadyRead(30000))
            return std::nullopt;
        out += p.readAllStandardOutput();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    return ms;
}

std::optional<Figures> measure(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QList<double> times;
    startOnce(program, args, env); // warm the file cache
    for (int i = 0; i < kRuns; ++i) {
        const std::optional<double> t = startOnce(program, args, env);
        if (!t)
            return std::nullopt;
        times << *t;
    }
    std::sort(times.begin(), times.end());
    return Figures{times.at(times.size() / 2), times.first(), times.last()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dist = QStringLiteral(DIST_DIR);
    QTemporaryDir tmp;
    const QString prog = tmp.filePath("prog");
    const QString run = tmp.filePath("run");
    QDir().mkpath(prog);
    QDir().mkpath(run);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char *name : {"Ads.INI", "Kora.INI"})
        QFile::copy(dist + QLatin1Char('/') + QLatin1String(name), prog + QLatin1Char('/') + QLatin1String(name));
    if (!copyTree(dist + QStringLiteral("/Daten"), prog + QStringLiteral("/Daten"))) {
        std::fprintf(stderr, "cannot copy the delivered data folder from %s\n", qPrintable(dist));
        return 1;
    }
    const QString pmt = tmp.filePath("liste.pmt");
    {
        QFile f(pmt);
        f.open(QIODevice::WriteOnly);
        f.write("ZE010   Arial\r\nTD    \r\nTL080Startzeit\r\nNL\r\nPG\r\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HEATSERVICE_PROGRAM_DIR"), prog);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath("config"));
    env.insert(QStringLiteral("HEATSERVICE_CLOSE_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORA_MESSAGES"), QStringLiteral("no"));

    std::printf("start to main window shown, offscreen, %d runs each (median, min, max in ms)\n", kRuns);
    const std::optional<Figures> base = measure(QStringLiteral(BASELINE_EXE), {}, env);
    if (!base) {
        std::fprintf(stderr, "the baseline window did not start\n");
        return 1;
    }
    std::printf("%-26s %8.1f %8.1f %8.1f\n", "QApplication + 1 window", base->median, base->min, base->max);

    struct Program
    {
        const char *name;
        QStringList args;
    };
    const QList<Program> programs = {{"Kora", {}}, {"Quillo", {pmt}}, {"Quillo editor", {}}, {"Tabwick", {QStringLiteral("KORA")}}};
    double worst = 0;
    bool any = false;
    for (const Program &p : programs) {
        const QString exe = dist + QLatin1Char('/') + QString::fromLatin1(p.name).section(QLatin1Char(' '), 0, 0);
        if (!QFileInfo(exe).isExecutable()) {
            std::printf("%-26s not built, skipped\n", p.name);
            continue;
        }
        const std::optional<Figures> f = measure(exe, p.args, env);
        if (!f) {
            std::fprintf(stderr, "%s did not report its window\n", p.name);
            return 1;
        }
        const double ratio = f->median / base->median;
        std::printf("%-26s %8.1f %8.1f %8.1f   ratio %.2f\n", p.name, f->median, f->min, f->max, ratio);
        worst = std::max(worst, ratio);
        any = true;
    }
    if (!any)
        return 1;
    std::printf("worst ratio: %.2f\n", worst);
    return 0;
}
