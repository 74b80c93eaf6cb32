// Time from process start to the main window shown, offscreen, for Kora (on the
// delivered program folder), Quillo (on a small print file, and as the editor) and
// Tabwick (on the delivered alias, so the database selection does not come first),
// against a bare QApplication with one window. Each start of a program follows a start of
// the bare window, and the ratio is the median of these pairs' ratios, so the drift of a
// shared machine lands on both sides.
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

Figures figuresOf(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return Figures{times.at(times.size() / 2), times.first(), times.last()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument names another program folder (a build of an earlier version).
    const QString dist = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(DIST_DIR);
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

    std::printf("start to main window shown, offscreen, %d pairs each: bare window, then the program (median, min, max in ms)\n",
                kRuns);
    struct Program
    {
        const char *name;
        QStringList args;
    };
    const QList<Program> all = {{"Kora", {}}, {"Quillo", {pmt}}, {"Quillo editor", {}}, {"Tabwick", {QStringLiteral("KORA")}}};
    QList<Program> programs;
    QList<QString> exes;
    for (const Program &p : all) {
        const QString exe = dist + QLatin1Char('/') + QString::fromLatin1(p.name).section(QLatin1Char(' '), 0, 0);
        if (!QFileInfo(exe).isExecutable()) {
            std::printf("%-26s not built, skipped\n", p.name);
            continue;
        }
        programs << p;
        exes << exe;
    }
    const QString baseline = QStringLiteral(BASELINE_EXE);
    // warm the file cache
    if (!startOnce(baseline, {}, env)) {
        std::fprintf(stderr, "the baseline window did not start\n");
        return 1;
    }
    for (qsizetype i = 0; i < programs.size(); ++i)
        startOnce(exes[i], programs[i].args, env);

    QList<double> baseTimes;
    QList<QList<double>> times(programs.size()), ratios(programs.size());
    for (int round = 0; round < kRuns; ++round) {
        for (qsizetype i = 0; i < programs.size(); ++i) {
            const std::optional<double> b = startOnce(baseline, {}, env);
            if (!b) {
                std::fprintf(stderr, "the baseline window did not start\n");
                return 1;
            }
            const std::optional<double> t = startOnce(exes[i], programs[i].args, env);
            if (!t) {
                std::fprintf(stderr, "%s did not report its window\n", programs[i].name);
                return 1;
            }
            baseTimes << *b;
            times[i] << *t;
            ratios[i] << *t / *b;
        }
    }
    const Figures base = figuresOf(baseTimes);
    std::printf("%-26s %8.1f %8.1f %8.1f\n", "QApplication + 1 window", base.median, base.min, base.max);
    double worst = 0;
    bool any = false;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        const Figures f = figuresOf(times[i]);
        const double ratio = figuresOf(ratios[i]).median;
        std::printf("%-26s %8.1f %8.1f %8.1f   ratio %.2f\n", programs[i].name, f.median, f.min, f.max, ratio);
        worst = std::max(worst, ratio);
        any = true;
    }
    if (!any)
        return 1;
    std::printf("worst ratio: %.2f\n", worst);
    return 0;
}
