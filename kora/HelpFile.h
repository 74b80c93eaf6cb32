#pragma once
// Opening the help documents, under the wait cursor (the path itself: HelpFileName in
// kora/core/Global.h).
#include <QString>

struct TKoraSettings;

// Opens the help document of a topic: "Hilfe/" + topic + ".pdf" for German (also
// when no language is set), "_GB.pdf" otherwise; a failure is shown.
void ShowHelpFile(const QString &topic, const TKoraSettings &settings);
