#pragma once
// The shared database connection of every Kora window (alias "Kora"); the
// program's composition root owns it and hands it on.
#include <QObject>

class TAdsConnection;
struct TKoraSettings;

class TFormGlobal : public QObject
{
    Q_OBJECT
public:
    // Reads the settings of `Kora.INI` into `settings`.
    explicit TFormGlobal(TKoraSettings &settings, QObject *parent = nullptr);
    TAdsConnection *AdsConnection1;
    // The connection's folder when connected, else the data folder.
    QString DataFolder() const;
};
