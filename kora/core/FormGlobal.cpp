/*
 * Builds the one connection object (a Qt child, freed with this object) under the alias "Kora" and
 * fills the caller's settings from the INI file; DataFolder gives the connection's folder only
 * while connected, else DataDir.
 */
#include "kora/core/FormGlobal.h"

#include "kora/core/Global.h"
#include "kora/core/Settings.h"
#include "platform/tables/AdsConnection.h"

TFormGlobal::TFormGlobal(TKoraSettings &settings, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FormGlobal"));
    AdsConnection1 = new TAdsConnection(this);
    AdsConnection1->setObjectName(QStringLiteral("AdsConnection1"));
    // Connected by the first table that opens.
    AdsConnection1->SetAliasName(QStringLiteral("Kora"));
    ReadIniSettings(settings);
}

QString TFormGlobal::DataFolder() const
{
    return AdsConnection1->IsConnected() ? AdsConnection1->Folder() : DataDir();
}
