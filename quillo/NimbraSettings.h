#pragma once
// Quillo's per-user settings (window placement, editor font, lists): the native store
// under the organisation "Nimbra", one group per window.
#include <QSettings>

class NimbraSettings : public QSettings
{
public:
    explicit NimbraSettings(const QString &group)
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Nimbra"))
    {
        beginGroup(group);
    }
};
