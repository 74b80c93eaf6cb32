#include "quillo/QuilloStart.h"
#include "quillo/print/PrintForm.h"

#include "platform/gui/GuiApplication.h"

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TFormPrint print(PrintVariant::Quillo);
    TQuilloStart start(app.arguments().mid(1), print);
    if (!start.HasWork())
        return 0;
    QObject::connect(&start, &TQuilloStart::Quit, &app, &QCoreApplication::quit);
    return app.exec();
}
