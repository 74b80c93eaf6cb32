#pragma once
// The shared database connection of every Kora window (alias "Kora"); the
// program's composition root owns it and hands it on.
#include <QObject>

class TAdsConnection;

class TFormGlobal : public QObject
{
    Q_OBJECT
public:
    explicit TFormGlobal(QObject *parent = nullptr);
    TAdsConnection *AdsConnection1;
    // The connection's folder when connected, else the data folder.
    QString DataFolder() const;
};
