// Jobs from other programs: any bytes become actions, and the file names of the
// actions split into folder and name without loss.
#include "FuzzSupport.h"

#include "quillo/JobParser.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const JobAction &a : ParseJob(Fuzz::Bytes(data, size))) {
        if (a.Kind != JobKeyword::Path && a.Kind != JobKeyword::Edit && a.Kind != JobKeyword::Execute)
            continue;
        QString rest = a.Rest;
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (a.Folder() + a.FileName() != rest)
            abort();
    }
    return 0;
}
