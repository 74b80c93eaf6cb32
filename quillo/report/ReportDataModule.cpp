/*
 * Holds the report's database access: three connection slots, ten forward-only queries and three
 * detail tables, all in 1-based arrays whose index 0 is unused. A run binds each dataset to the
 * slot whose alias matches (Bind), opening a free slot on first use. Detail tables can then follow
 * another dataset's current record through LinkDetail. Script field reads go through Field, which
 * caches field pointers per dataset until that dataset's state changes. The typed readers turn
 * every lookup or conversion failure into a fixed fallback value. The editor's lists use the
 * separate AdsConnection and Tablex pair or a temporary connection, not the slots.
 */
#include "quillo/report/ReportDataModule.h"
#include "quillo/report/ReportFormat.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/AliasList.h"
#include "platform/MessageService.h"
#include "platform/RegionalFormats.h"

#include <cmath>
#include <cstring>

namespace {

// The one failure message for a database that cannot be opened, shared by OpenAliasConnection and
// by Bind, which also uses it when every slot holds another alias.
QString dbOpenError(const QString &alias)
{
    return QStringLiteral("Fehler beim Öffnen der Datenbank ") + alias;
}

} // namespace

Tdatamodul::Tdatamodul(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("datamodul"));
    AdsConnection.setObjectName(QStringLiteral("AdsConnection"));
    Tablex.setObjectName(QStringLiteral("Tablex"));
    Tablex.SetConnection(&AdsConnection);
    // Slots are QObject children of the module, so the module deletes them. They start with an
    // empty server-type set until OpenAliasConnection assigns one.
    for (int k = 1; k <= kSlots; ++k) {
        m_slots[k] = new TAdsConnection(this);
        m_slots[k]->setObjectName(QStringLiteral("ads%1").arg(k));
        m_slots[k]->SetServerTypes({});
    }
    for (int n = 1; n <= kQueries; ++n) {
        m_queries[n] = new TAdsQuery(this);
        // Record loops go forward; a loop over a query run again takes a copy then.
        m_queries[n]->SetForwardOnly(true);
    }
    for (int n = 1; n <= kDetails; ++n)
        m_details[n] = new TAdsTable(this);
    // Cached field pointers belong to one state of a dataset. Clearing the cache on any state
    // change makes the first read after an open or close ask the dataset again.
    for (int n = 1; n <= kDatasets; ++n)
        connect(Datasets(n), &TAdsDataSet::stateChanged, this, [this, n] { m_fieldCache[n].clear(); });
}

Tdatamodul::~Tdatamodul()
{
    // Detail links are undone before the datasets close, in the same order CloseDatasets uses for
    // its own calls.
    CloseDatasets();
}

TAdsConnection *Tdatamodul::Slot(int k) const
{
    return k >= 1 && k <= kSlots ? m_slots[k] : nullptr;
}

TAdsDataSet *Tdatamodul::Datasets(int n) const
{
    // Dataset numbers count the queries first: n = 12 is detail table 12 - 10 = 2.
    if (n >= 1 && n <= kQueries)
        return m_queries[n];
    if (n > kQueries && n <= kDatasets)
        return m_details[n - kQueries];
    return nullptr;
}

TAdsQuery *Tdatamodul::Query(int n) const
{
    return n >= 1 && n <= kQueries ? m_queries[n] : nullptr;
}

TAdsTable *Tdatamodul::DetailTable(int n) const
{
    return n >= 1 && n <= kDetails ? m_details[n] : nullptr;
}

// ---- connections and binding

Result<> Tdatamodul::OpenAliasConnection(const QString &alias, TAdsConnection &connection)
{
    // A slot found already connected is reported and dropped before the alias is applied, so the
    // alias always gets a fresh connection.
    if (connection.IsConnected()) {
        ShowError(QStringLiteral("Connection für ") + alias + QStringLiteral(" besteht bei Programmstart"));
        connection.Disconnect();
    }
    const AliasEntry entry = AliasList::read(alias);
    if (entry.value.isEmpty())
        return ResultOk; // not in the alias list: the slot stays closed
    connection.SetServerTypes(entry.connectionServers());
    connection.SetAliasName(alias);
    // Only a platform error from Connect becomes the error result; any other exception passes to
    // the caller.
    try {
        connection.Connect();
    } catch (const EPlatformError &) {
        return ResultError(dbOpenError(alias));
    }
    return ResultOk;
}

void Tdatamodul::ResetConnections()
{
    for (int k = 1; k <= kSlots; ++k) {
        m_slots[k]->Disconnect();
        m_slots[k]->SetAliasName(QString());
        m_slots[k]->SetServerTypes({});
        SlotAlias[k].clear();
    }
}

Result<> Tdatamodul::OpenConnectionSlot(const QString &alias, int k)
{
    // Example: k = 0 and k = 7 both use slot 3.
    if (k != 1 && k != 2)
        k = 3;
    SlotAlias[k] = alias;
    return OpenAliasConnection(alias, *m_slots[k]);
}

Result<> Tdatamodul::Bind(const QString &alias, TAdsDataSet *ds)
{
    auto bindTo = [ds](TAdsConnection *c) {
        if (auto *q = qobject_cast<TAdsQuery *>(ds))
            q->SetConnection(c);
        else if (auto *t = qobject_cast<TAdsTable *>(ds))
            t->SetConnection(c);
    };
    // Aliases are compared after umlaut folding, so an alias written with umlauts and its folded
    // form share one slot.
    const QString key = UmlautToAscii(alias);
    // First pass: a slot already holding the alias. The dataset is only rebound there, with no
    // reconnect.
    for (int k = 1; k <= kSlots; ++k) {
        if (UmlautToAscii(SlotAlias[k]) == key) {
            bindTo(m_slots[k]);
            return ResultOk;
        }
    }
    // Second pass: the first free slot. The alias is recorded and the dataset bound before the
    // connection opens, and the result of that open is returned.
    for (int k = 1; k <= kSlots; ++k) {
        if (SlotAlias[k].isEmpty()) {
            SlotAlias[k] = alias;
            bindTo(m_slots[k]);
            return OpenAliasConnection(alias, *m_slots[k]);
        }
    }
    return ResultError(dbOpenError(alias));
}

Result<> Tdatamodul::BindQuery(const QString &alias, int n)
{
    // Limit clamps instead of failing: n = 0 binds query 1, and n = 12 binds query 10.
    return Bind(alias, m_queries[Limit(n, 1, kQueries)]);
}

Result<> Tdatamodul::BindDetailTable(const QString &alias, int n)
{
    return Bind(alias, m_details[Limit(n, 1, kDetails)]);
}

void Tdatamodul::Unlink(int n)
{
    // n is not range-checked here; LinkDetail and CloseDatasets only pass 1..kDetails.
    TAdsTable *t = m_details[n];
    try {
        // A failure while detaching is ignored, so DetailSources is always reset and closing can
        // go on.
        if (t->MasterSource())
            t->SetMasterSource(nullptr, QString());
    } catch (const EPlatformError &) {
    }
    DetailSources[n] = 0;
}

void Tdatamodul::LinkDetail(int n, int master, const QString &masterFields)
{
    n = Limit(n, 1, kDetails);
    // Any earlier link is removed first. A master outside 1..13, including 0, therefore leaves the
    // detail table unlinked with DetailSources at 0.
    Unlink(n);
    TAdsDataSet *m = Datasets(master);
    if (!m)
        return;
    DetailSources[n] = master;
    // Tables and queries alike: the detail follows the master's current record.
    m_details[n]->SetMasterSource(m, masterFields);
}

void Tdatamodul::CloseDatasets()
{
    for (int n = 1; n <= kDetails; ++n) {
        Unlink(n);
        m_details[n]->Close();
    }
    for (int n = 1; n <= kQueries; ++n)
        m_queries[n]->Close();
}

// ---- field readers

TAdsField *Tdatamodul::Field(int n, const QString &name) const
{
    TAdsDataSet *ds = Datasets(n);
    // An inactive dataset gives null without touching the cache.
    if (!ds || !ds->Active())
        return nullptr;
    // A report names few fields: a short list beats hashing every read.
    auto &cache = m_fieldCache[n];
    for (const auto &entry : cache)
        if (entry.first == name)
            return entry.second;
    TAdsField *f = ds->FindField(name);
    cache.append({name, f});
    return f;
}

QString Tdatamodul::FieldAsText(int n, const QString &name) const
{
    TAdsField *f = Field(n, name);
    if (!f)
        return QStringLiteral("?");
    try {
        // Memo text is flattened before TrimBlanks: CR and LF each become one blank, so "a\r\nb"
        // becomes "a  b".
        if (f->DataType() == FieldType::Memo) {
            QString s = f->AsString();
            s.replace(QLatin1Char('\r'), QLatin1Char(' '));
            s.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return TrimBlanks(s);
        }
        return f->DisplayText();
    } catch (const EPlatformError &) {
        return QStringLiteral("?");
    }
}

QString Tdatamodul::FieldText(int n, const QString &name) const
{
    TAdsDataSet *ds = Datasets(n);
    // Unlike the other readers this one throws: the state error when the dataset is not open.
    // Exceptions from FieldByName or AsString are not caught here either.
    if (!ds || !ds->Active())
        throw EAdsError(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(n), EAdsError::State);
    return ds->FieldByName(name)->AsString();
}

double Tdatamodul::Real48(const uchar *b)
{
    // The value is read from 6 bytes. Byte 0 is the exponent biased by 129, and 0 means the value
    // 0. Bytes 1..4 and the low 7 bits of byte 5 form a 39-bit fraction with an implied leading 1.
    // Bit 7 of byte 5 is the sign. Example: 0x81 followed by five zero bytes gives ldexp(1.0, 0) =
    // 1.0; with byte 5 = 0x80 it gives -1.0.
    const int e = b[0];
    if (e == 0)
        return 0;
    const quint64 f = quint64(b[1]) | quint64(b[2]) << 8 | quint64(b[3]) << 16 | quint64(b[4]) << 24
                      | quint64(b[5] & 0x7F) << 32;
    const double v = std::ldexp(1.0 + double(f) / double(quint64(1) << 39), e - 129);
    return (b[5] & 0x80) ? -v : v;
}

double Tdatamodul::TimeAccount(const QByteArray &block, int k)
{
    // Account k occupies bytes (k-1)*6 up to k*6-1, so account 80 needs all 480 bytes. A shorter
    // block or a k outside 1..80 gives 0. The decoded value is multiplied by 24.
    if (k < 1 || k > 80 || block.size() < k * 6)
        return 0;
    return Real48(reinterpret_cast<const uchar *>(block.constData()) + (k - 1) * 6) * 24;
}

double Tdatamodul::FieldAsFloat(int n, const QString &name, bool *badAccount) const
{
    if (name.startsWith(QLatin1Char('#'))) {
        // Up to 10 characters after '#' are read as the account number, so "#41" gives k = 41.
        const int k = ValInt(name.mid(1, 10));
        if (k < 1 || k > 80) {
            if (badAccount)
                *badAccount = true;
            return 0;
        }
        TAdsField *k1 = Field(n, QStringLiteral("Konten1"));
        TAdsField *k2 = Field(n, QStringLiteral("Konten2"));
        if (!k1 || !k2)
            return 0;
        try {
            // The block starts zero-filled and each field adds at most 240 bytes, which is 40
            // accounts. Konten1 holds accounts 1..40 and Konten2 holds 41..80, so "#41" reads the
            // first 6 bytes of Konten2. A shorter field leaves zero bytes, and these decode to 0.
            QByteArray block(480, '\0');
            const QByteArray a = k1->AsBytes().left(240);
            const QByteArray b = k2->AsBytes().left(240);
            std::memcpy(block.data(), a.constData(), size_t(a.size()));
            std::memcpy(block.data() + 240, b.constData(), size_t(b.size()));
            return TimeAccount(block, k);
        } catch (const EPlatformError &) {
            return 0;
        }
    }
    TAdsField *f = Field(n, name);
    if (!f)
        return 0;
    try {
        const double v = f->AsFloat();
        // A NaN or infinite value reads as 0.
        return std::isfinite(v) ? v : 0;
    } catch (const EPlatformError &) {
        return 0;
    }
}

double Tdatamodul::FieldAsDate(int n, const QString &name) const
{
    TAdsField *f = Field(n, name);
    if (!f)
        return 0;
    try {
        return f->AsDateTime();
    } catch (const EPlatformError &) {
        return 0;
    }
}

QString Tdatamodul::FieldAsShortDate(int n, const QString &name) const
{
    TAdsField *f = Field(n, name);
    if (!f)
        return QString();
    try {
        // A stored date "YYYY-MM-DD" is turned round as text (AsString does that for
        // the German format); day 0 prints nothing.
        if (f->DataType() == FieldType::Date && f->HoldsText()
            && RegionalFormats::instance().shortDateFormat == u"dd.MM.yyyy") {
            const QString text = f->AsString();
            return text == u"30.12.1899" ? QString() : text;
        }
        return ShortDateText(f->AsDateTime());
    } catch (const EPlatformError &) {
        return QString();
    }
}

bool Tdatamodul::FieldAsBool(int n, const QString &name) const
{
    TAdsField *f = Field(n, name);
    if (!f)
        return false;
    try {
        return f->AsBoolean();
    } catch (const EPlatformError &) {
        return false;
    }
}

// ---- editor lists

void Tdatamodul::ListAliases(QStringList &list)
{
    list = AliasList::aliases();
}

void Tdatamodul::ListTables(const QString &alias, QStringList &list)
{
    // The editor connection is dropped and re-aliased here, but the table names come from a
    // separate connection opened on the alias's folder.
    AdsConnection.Disconnect();
    const AliasEntry entry = AliasList::read(alias);
    AdsConnection.SetServerTypes(entry.listedServers());
    AdsConnection.SetAliasName(alias);
    list.clear();
    const QString folder = AliasList::folderOf(alias);
    if (folder.isEmpty())
        return;
    // A connect or listing failure leaves the list empty.
    TAdsConnection probe;
    probe.SetConnectPath(folder);
    try {
        probe.Connect();
        list = probe.TableNames();
    } catch (const EPlatformError &) {
    }
}

namespace {

QString typeLetter(FieldType t)
{
    // All integer kinds share "I"; any type not named here gives "?".
    switch (t) {
    case FieldType::String:
        return QStringLiteral("S");
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return QStringLiteral("I");
    case FieldType::Boolean:
        return QStringLiteral("L");
    case FieldType::Float:
        return QStringLiteral("F");
    case FieldType::Currency:
        return QStringLiteral("C");
    case FieldType::Date:
        return QStringLiteral("D");
    case FieldType::Time:
        return QStringLiteral("T");
    case FieldType::DateTime:
        return QStringLiteral("DT");
    case FieldType::Memo:
        return QStringLiteral("M");
    default:
        return QStringLiteral("?");
    }
}

} // namespace

void Tdatamodul::ListTableFields(const QString &alias, const QString &table, QStringList &list)
{
    list.clear();
    if (alias.isEmpty())
        return;
    // A blank table name lists nothing, but the editor connection is still disconnected at the
    // end.
    if (NotBlank(table)) {
        try {
            AdsConnection.SetAliasName(alias);
            AdsConnection.Connect();
            Tablex.SetTableName(table);
            Tablex.SetReadOnly(true);
            Tablex.Open();
            // Each entry is the field name, three blanks and the type letter in parentheses, for
            // example "NAME   (S)".
            for (const TAdsFieldDef &d : Tablex.FieldDefs())
                list << d.name + QStringLiteral("   (") + typeLetter(d.type) + QLatin1Char(')');
        } catch (const EPlatformError &) {
        }
        // Placed outside the try, so a failed connect, open or read still closes the table.
        Tablex.Close();
    }
    AdsConnection.Disconnect();
}

QString TranslateAlias(const QString &name, const QStringList &runAliases)
{
    // Each line is split at ';' into source and target. Only the source is folded, so name must
    // already be in folded form to match, and the target is returned folded. Without a match the
    // name is returned unchanged.
    for (const QString &line : runAliases) {
        InitGetWord(line, TCharSet(";"));
        const QString from = GetWord();
        const QString to = GetWord();
        if (UmlautToAscii(from) == name)
            return UmlautToAscii(to);
    }
    return name;
}
