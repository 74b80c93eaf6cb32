/*
 * Works out a help topic's file name under a wait cursor, then opens that document.
 */
#include "kora/HelpFile.h"

#include "kora/core/Global.h"
#include "kora/core/Settings.h"
#include "shared/Tools.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

void ShowHelpFile(const QString &topic, const TKoraSettings &settings)
{
    // The override cursor needs a GUI application; under a plain QCoreApplication, or with none,
    // the cursor steps are skipped.
    const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString file = HelpFileName(topic, settings.LanguageName);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    // The cursor is restored before opening, so it does not stay busy while the document opens.
    OpenDocument(file);
}
