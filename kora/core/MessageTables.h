#pragma once
// The four numbered message tables. The main window owns them as components (so a
// language file can replace their entries); code reads them by table and index.
#include <QObject>
#include <QStringList>

// A numbered list of texts; its entries are replaced, never added, by a language file.
class TStrHolder : public QObject
{
    Q_OBJECT
public:
    TStrHolder(const QString &name, const QStringList &defaults, QObject *parent = nullptr);
    QStringList Strings;
    // Entry n, or the empty text for an index outside the table.
    QString At(int n) const { return Strings.value(n); }
};

struct TMessageTables
{
    TStrHolder *Lang = nullptr;
    TStrHolder *Msgdlg = nullptr;
    TStrHolder *One = nullptr;
    TStrHolder *Kurzform = nullptr;
};

namespace MessageTables {

QStringList LangDefaults();
QStringList MsgdlgDefaults();
QStringList OneDefaults();
QStringList KurzformDefaults();

// Creates the four tables as components of `owner` (the main window) and makes them
// the ones the program reads.
TMessageTables Create(QObject *owner);

} // namespace MessageTables

// Entry n of a table: of the main window's tables when it exists, else the defaults.
QString StrHolderLang(int n);
QString StrHolderMsgdlg(int n);
QString StrHolder1(int n);
QString StrHoldKurzform(int n);
