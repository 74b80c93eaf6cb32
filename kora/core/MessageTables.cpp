/*
 * Keeps the four message tables the program reads and falls back to built-in defaults when none
 * exist. Create builds the four holders under the owner and records them in a file-wide array of
 * guarded pointers. Each reader function passes its table's slot, which must match the order
 * Create fills, to entry. entry reads the live holder, or else a default list built once per
 * table.
 */
#include "kora/core/MessageTables.h"

#include "kora/link/LinkTexts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// QPointer slots become null when their holder is destroyed, so readers then fall back to the
// defaults instead of touching a deleted holder.
QPointer<TStrHolder> g_tables[4];

QString entry(int table, int n, QStringList (*defaults)())
{
    if (TStrHolder *t = g_tables[table])
        return t->At(n);
    // Filled on first use of each table; a default list that comes back empty is rebuilt on every
    // call.
    static QStringList fallback[4];
    if (fallback[table].isEmpty())
        fallback[table] = defaults();
    return fallback[table].value(n);
}

} // namespace

TStrHolder::TStrHolder(const QString &name, const QStringList &defaults, QObject *parent)
    : QObject(parent), Strings(defaults)
{
    setObjectName(name);
}

QStringList MessageTables::LangDefaults()
{
    return DefaultLinkTable(MsgTable::Lang);
}

QStringList MessageTables::MsgdlgDefaults()
{
    return DefaultLinkTable(MsgTable::Msgdlg);
}

QStringList MessageTables::OneDefaults()
{
    return DefaultLinkTable(MsgTable::Holder1);
}

QStringList MessageTables::KurzformDefaults()
{
    return DefaultLinkTable(MsgTable::Kurzform);
}

TMessageTables MessageTables::Create(QObject *owner)
{
    TMessageTables t;
    t.Lang = new TStrHolder(u"StrHolderLang"_s, LangDefaults(), owner);
    t.Msgdlg = new TStrHolder(u"StrHolderMsgdlg"_s, MsgdlgDefaults(), owner);
    t.One = new TStrHolder(u"StrHolder1"_s, OneDefaults(), owner);
    t.Kurzform = new TStrHolder(u"StrHoldKurzform"_s, KurzformDefaults(), owner);
    g_tables[0] = t.Lang;
    g_tables[1] = t.Msgdlg;
    g_tables[2] = t.One;
    g_tables[3] = t.Kurzform;
    return t;
}

QString StrHolderLang(int n) { return entry(0, n, MessageTables::LangDefaults); }
QString StrHolderMsgdlg(int n) { return entry(1, n, MessageTables::MsgdlgDefaults); }
QString StrHolder1(int n) { return entry(2, n, MessageTables::OneDefaults); }
QString StrHoldKurzform(int n) { return entry(3, n, MessageTables::KurzformDefaults); }
