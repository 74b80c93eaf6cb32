// Print files and command streams: any file loads into the store of either program's
// print form, and every page draws, prints as e-mail text and saves again.
#include "FuzzSupport.h"

#include "quillo/print/PrintFile.h"

#include <QImage>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Gui);
    // A picture that PC lines may name (pictures are looked up in the program folder).
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(Fuzz::WorkDir() + QStringLiteral("/LOGO.BMP"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = Fuzz::WriteFile(QStringLiteral("fuzz.pmt"), Fuzz::Bytes(data, size));
    for (const PrintVariant variant : {PrintVariant::Quillo, PrintVariant::Tabwick}) {
        TPrintOutput out(variant);
        if (!PrintFile::Load(out, file))
            abort(); // the file is there and readable
        for (int page = 0; page <= out.LastPage(); ++page) {
            RecordingCanvas canvas;
            out.RenderPage(page, canvas);
        }
        if (variant == PrintVariant::Quillo) {
            out.SetMailTextMode(true);
            out.PlainTextPage().clear();
            RecordingCanvas canvas;
            for (int page = 0; page <= out.LastPage(); ++page)
                out.RenderPage(page, canvas);
            out.MailSender();
            out.MailSubject();
            out.SetMailTextMode(false);
        }
        if (!PrintFile::Save(out, Fuzz::WorkDir() + QStringLiteral("/saved.pmt")))
            abort(); // the work folder is writable
    }
    return 0;
}
