// Report scripts: any script runs against a small data folder without crashing and
// ends; one that is still running after kStepBudget statements counts as endless.
#include "FuzzSupport.h"

#include "quillo/report/ReportFixture.h"
#include "shared/InputFields.h"

#include <cstdio>
#include <memory>

namespace {

constexpr long kStepBudget = 200000;
std::unique_ptr<ReportFixture> g_fixture;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Word wrap measures with the application's fonts.
    Fuzz::Init(argc, argv, Fuzz::App::Gui);
    g_fixture = std::make_unique<ReportFixture>();
    // What scripts may name besides themselves: a text file, a called file, a set-up.
    g_fixture->writeReport(QStringLiteral("TEXT.TXT"), QStringLiteral("Erste Zeile\r\nZweite Zeile mit mehr Wörtern\r\n"));
    g_fixture->writeReport(QStringLiteral("SUB.INC"), QStringLiteral("TEXT V 'sub'; NL;"));
    g_fixture->writeReport(QStringLiteral("FUZZ.CFG"), QStringLiteral("[Printer]\r\nName=Keiner\r\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReportFixture &fx = *g_fixture;
    Fuzz::WriteFile(QStringLiteral("FUZZ.QVR"), Fuzz::Bytes(data, size), fx.reportDir);
    fx.messages.entries.clear();

    RecordingReportOutput out;
    TFormFenwixReport engine(out);
    engine.Clock = [] { return QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30)); };
    engine.ExecuteInputs = [](TInputFields &) { return true; };
    long steps = 0;
    engine.ContinueRun = [&steps] { return ++steps <= kStepBudget; };
    QStringList params{QStringLiteral("1"), QStringLiteral("01.02.2024"), QStringLiteral("Köln")};
    try {
        engine.StartReport(params, fx.reportDir, QStringLiteral("FUZZ.QVR"), {}, 1, true);
    } catch (const EReportError &) {
        // reported to the caller as designed
    }
    if (steps > kStepBudget) {
        std::fprintf(stderr, "endless script: more than %ld statements\n", kStepBudget);
        abort();
    }
    return 0;
}
