// DTX dumps: any file loads into a table with a field of every type (value and
// record errors are counted, never fatal), and the table dumps again.
#include "FuzzSupport.h"

#include "tabwick/TabwickFixture.h"
#include "tabwick/ops/Dtx.h"

#include <memory>

namespace {

const QString kTable = QStringLiteral("Alle");
std::unique_ptr<TableFolder> g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Core);
    g_folder = std::make_unique<TableFolder>();
    // A unique key, so records can also fail as a whole.
    g_folder->create(kTable, everyType(), {{QStringLiteral("ZAHL"), QStringLiteral("Zahl"), TAdsIndexDef::Unique}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TableFolder &f = *g_folder;
    Fuzz::WriteFile(kTable + QStringLiteral(".dtx"), Fuzz::Bytes(data, size), f.path());
    RecordingProgress progress;
    // Yes to the questions about doubtful files, so they reach the reader too.
    TDtxImportOptions options{true};
    options.Confirm = [](const QString &) { return true; };
    if (!ImportDtxIntoTable(f.path(), f.path(), kTable, progress, options))
        return 0;
    const QString out = f.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    if (!ExportTableToDtx(f.path(), out, kTable, progress, {false, {}, 0, [] { return 36000.5; }}))
        abort(); // the table was just loaded and the folder is writable
    return 0;
}
