/*
 * Makes a change that spans several table files recoverable. Its intent is serialised as one
 * compact JSON line, written under a temporary name, synced, renamed to the journal's name and the
 * folder synced, all before the change's first step commits; the journal is unlinked after the
 * last step. A process-wide set of held folders and an flock on the data folder keep changes
 * apart. Constructing a TChangeJournal takes that lock and first finishes any journal a crash
 * left, through TMeasurementFiling or CompleteCustomerChange, using a replay journal that shares
 * the lock and writes nothing. Failed file calls become EAdsError in the wording the tables use.
 */
#include "kora/core/ChangeJournal.h"

#include "kora/core/CustomerData.h"
#include "kora/core/MeasurementFiling.h"
#include "platform/Errors.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsSqlite.h"
#include "platform/tables/AdsTypes.h"
#include "platform/tables/AdsWait.h"
#include "shared/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcJournal, "hs.kora.journal")

namespace {

constexpr const char *kFileName = "AENDERUNG.JNL";
// Written under this name, synced, then renamed: the journal is whole or absent. A
// fixed name, so a kill before the rename leaves nothing that piles up.
constexpr const char *kNewSuffix = ".neu";

struct KindName
{
    TChangeKind kind;
    const char *name;
};
// The names stored in the journal's "change" field; kindName and kindOf translate in both
// directions. None has no entry, so kindOf maps an unknown name to None, which fromJson rejects.
constexpr KindName kKinds[] = {
    {TChangeKind::RenameCustomer, "rename"},     {TChangeKind::DeleteCustomer, "deleteCustomer"},
    {TChangeKind::DeleteMeasurement, "deleteMeasurement"}, {TChangeKind::Import, "import"},
    {TChangeKind::FileNew, "file"},              {TChangeKind::Replace, "replace"},
    {TChangeKind::EmptyMeasurements, "emptyMeasurements"}, {TChangeKind::EmptyAll, "emptyAll"},
};

// A function-local static, so the hook exists on its first use anywhere in the process; it is
// empty until SetBeforeCommit is called.
std::function<void()> &beforeCommit()
{
    static std::function<void()> hook;
    return hook;
}

QString kindName(TChangeKind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

TChangeKind kindOf(const QString &name)
{
    for (const KindName &k : kKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return TChangeKind::None;
}

// Writes only the fields the kind needs; fromJson reads each absent field as its default, so the
// round trip keeps the values.
QByteArray toJson(const TChangeIntent &i)
{
    QJsonObject o;
    o.insert(QStringLiteral("change"), kindName(i.Kind));
    o.insert(QStringLiteral("customer"), i.Customer);
    if (i.Kind == TChangeKind::RenameCustomer) {
        o.insert(QStringLiteral("newCustomer"), i.NewCustomer);
        o.insert(QStringLiteral("identityUnique"), i.IdentityUnique);
        QJsonObject identity;
        for (auto f = i.Identity.cbegin(); f != i.Identity.cend(); ++f)
            identity.insert(f.key(), f.value());
        o.insert(QStringLiteral("identity"), identity);
    }
    // A Header of 0 is left out and read back as 0.
    if (i.Header)
        o.insert(QStringLiteral("header"), i.Header);
    // Written even when empty, so that on reading HeadersKnown tells a journal that recorded no
    // headers from one that never had the field.
    if (i.Kind == TChangeKind::Import || i.Kind == TChangeKind::RenameCustomer) {
        QJsonArray headers;
        for (qint64 h : i.Headers)
            headers.append(h);
        o.insert(QStringLiteral("headers"), headers);
    }
    if (i.Kind == TChangeKind::Import) {
        o.insert(QStringLiteral("customers"), QJsonArray::fromStringList(i.Customers));
        o.insert(QStringLiteral("dated"), QJsonArray::fromStringList(i.Dated));
        o.insert(QStringLiteral("file"), i.Source);
    }
    if (i.Kind == TChangeKind::FileNew || i.Kind == TChangeKind::Replace)
        o.insert(QStringLiteral("staged"), QJsonObject{{QStringLiteral("record"), i.Staged.Record},
                                                       {QStringLiteral("customer"), i.Staged.Customer},
                                                       {QStringLiteral("zeit"), i.Staged.Zeit},
                                                       {QStringLiteral("kind"), i.Staged.Kind}});
    if (i.Kind == TChangeKind::Replace) {
        QJsonArray rows;
        for (const TdaValueRow &r : i.Rows)
            rows.append(QJsonArray{r.mwnr, r.label, r.unit, r.value});
        o.insert(QStringLiteral("rows"), rows);
        o.insert(QStringLiteral("tda"), i.Tda);
        // A null Fuel is written as JSON null and read back as a null QString, so "unchanged"
        // survives the round trip.
        o.insert(QStringLiteral("fuel"), i.Fuel.isNull() ? QJsonValue() : QJsonValue(i.Fuel));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Fails only on invalid JSON, on a document that is not an object, or on an unknown change kind;
// any other field that is missing or of the wrong type reads as its default.
bool fromJson(const QByteArray &bytes, TChangeIntent *out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    TChangeIntent i;
    i.Kind = kindOf(o.value(QStringLiteral("change")).toString());
    if (i.Kind == TChangeKind::None)
        return false;
    i.Customer = o.value(QStringLiteral("customer")).toString();
    i.NewCustomer = o.value(QStringLiteral("newCustomer")).toString();
    i.Header = o.value(QStringLiteral("header")).toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("customers")).toArray())
        i.Customers << v.toString();
    i.HeadersKnown = o.contains(QStringLiteral("headers"));
    for (const QJsonValue &v : o.value(QStringLiteral("headers")).toArray())
        i.Headers << qint64(v.toDouble());
    i.IdentityUnique = o.value(QStringLiteral("identityUnique")).toBool();
    const QJsonObject identity = o.value(QStringLiteral("identity")).toObject();
    for (auto f = identity.constBegin(); f != identity.constEnd(); ++f)
        i.Identity.insert(f.key(), f.value().toString());
    i.Source = o.value(QStringLiteral("file")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("dated")).toArray())
        i.Dated << v.toString();
    const QJsonObject s = o.value(QStringLiteral("staged")).toObject();
    i.Staged.Record = qint64(s.value(QStringLiteral("record")).toDouble());
    i.Staged.Customer = s.value(QStringLiteral("customer")).toString();
    i.Staged.Zeit = s.value(QStringLiteral("zeit")).toDouble();
    i.Staged.Kind = s.value(QStringLiteral("kind")).toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray r = v.toArray();
        // A row with fewer than four elements gets 0 or an empty string for the missing ones.
        i.Rows.append({r.at(0).toInt(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString()});
    }
    // "keepEmpty", written by earlier builds, always said !tda.
    i.Tda = o.value(QStringLiteral("tda")).toBool();
    const QJsonValue fuel = o.value(QStringLiteral("fuel"));
    i.Fuel = fuel.isString() ? fuel.toString() : QString();
    *out = i;
    return true;
}

QString folderText(const QString &folder)
{
    return QDir::toNativeSeparators(folder);
}

// A file or the folder that could not be written, read or synced, in the words the
// tables use for a full disk and a write-protected folder.
EAdsError fileError(const QString &what, const QString &path, int error)
{
    // A full disk is reported for the folder of the file, not for the file itself.
    const QString folder = QFileInfo(path).absolutePath();
    if (error == ENOSPC || error == EDQUOT)
        return EAdsError(DiskFullText(folderText(folder)), EAdsError::DiskFull);
    // Permission errors become ReadOnly only when the table lock names a reason; otherwise they
    // fall through to the general message with strerror's text.
    if (error == EROFS || error == EACCES || error == EPERM) {
        if (const QString reason = AdsTableLock::readOnlyReason(path); !reason.isEmpty())
            return EAdsError(reason, EAdsError::ReadOnly);
    }
    return EAdsError(QStringLiteral("Die Datei %1 kann nicht %2 werden: %3")
                         .arg(folderText(path), what, QString::fromLocal8Bit(std::strerror(error))));
}

// Loops until every byte is written, because write may write only part of them; EINTR is retried,
// and a return of 0 counts as a failure so the loop cannot spin.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

// The data folder's change lock: flock on the folder itself, so no file of its own
// is needed. Also the descriptor that syncs the folder's entries.
class TChangeJournal::Lock
{
public:
    explicit Lock(const QString &folder) : m_folder(folder)
    {
        {
            QMutexLocker locker(&heldMutex());
            // A second lock in the same process would be a second descriptor whose flock conflicts
            // with the first and would wait forever, so it is refused at once with State.
            if (held().contains(folder))
                throw EAdsError(QStringLiteral("Eine Änderung der Tabellen im Verzeichnis %1 ist noch nicht beendet.")
                                    .arg(folderText(folder)),
                                EAdsError::State);
            held().insert(folder);
        }
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            const int e = errno;
            // Taken out of the held set before throwing; otherwise the folder would stay marked
            // and every later change in it would be refused.
            forget();
            throw fileError(QStringLiteral("gelesen"), FilePath(folder), e);
        }
        AdsWait wait;
        // Non-blocking, so AdsWait.again drives the wait (showing the wait window) and decides
        // when to give up. EINTR is retried; any other error, or giving up, closes the descriptor
        // and throws InUse.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR)
                || !wait.again([&folder] { return QStringLiteral("die Tabellen im Verzeichnis ") + folderText(folder); })) {
                ::close(m_fd);
                forget();
                throw EAdsError(QStringLiteral("Die Tabellen im Verzeichnis %1 werden gerade von einem anderen "
                                               "Programm geändert.")
                                    .arg(folderText(folder)),
                                EAdsError::InUse);
            }
        }
        wait.done();
    }
    ~Lock()
    {
        ::close(m_fd); // releases the flock
        forget();
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    QString path() const { return FilePath(m_folder); }

    // Makes the folder's entries (a rename, a removal) durable.
    void syncFolder() const
    {
        // An fsync on the folder's own descriptor makes its entries durable.
        if (::fsync(m_fd) != 0)
            throw fileError(QStringLiteral("geschrieben"), path(), errno);
    }

private:
    // Folders whose lock this process holds: a second change inside one would wait
    // on itself.
    static QSet<QString> &held()
    {
        static QSet<QString> folders;
        return folders;
    }
    static QMutex &heldMutex()
    {
        static QMutex mutex;
        return mutex;
    }
    void forget()
    {
        QMutexLocker locker(&heldMutex());
        held().remove(m_folder);
    }

    QString m_folder;
    int m_fd = -1;
};

QString TChangeIntent::Describe() const
{
    switch (Kind) {
    case TChangeKind::RenameCustomer: return QStringLiteral("Kunde %1 in %2 umbenennen").arg(Customer, NewCustomer);
    case TChangeKind::DeleteCustomer: return QStringLiteral("Kunde %1 löschen").arg(Customer);
    case TChangeKind::DeleteMeasurement: return QStringLiteral("Messung %1 von Kunde %2 löschen").arg(Header).arg(Customer);
    case TChangeKind::Import:
        return QStringLiteral("CSV-Import von %1 Kunden und %2 Messungen").arg(Customers.size()).arg(Headers.size());
    case TChangeKind::FileNew: return QStringLiteral("Messung %1 von Kunde %2 übernehmen").arg(Header).arg(Customer);
    case TChangeKind::Replace: return QStringLiteral("Messung %1 von Kunde %2 ersetzen").arg(Header).arg(Customer);
    case TChangeKind::EmptyMeasurements: return QStringLiteral("alle Messdaten löschen");
    case TChangeKind::EmptyAll: return QStringLiteral("alle Daten löschen");
    case TChangeKind::None: break;
    }
    return QString();
}

// The loop ends only after a pass that undid nothing. Each box is shown with the lock let go,
// after which the lock is taken again and anything left meanwhile is put right; std::exchange
// empties m_undone, so the next pass starts clean.
TChangeJournal::TChangeJournal(TAdsConnection &connection, TChangeIntent intent)
    : m_connection(&connection), m_intent(std::move(intent))
{
    // What a recovery undid is told with the folder's lock let go: while the box
    // stands, another program's change and another of this program must not fail.
    // Then the lock is taken again, and whatever was left meanwhile put right.
    for (;;) {
        lockAndRecover();
        if (m_undone.isEmpty())
            return;
        // Releases this journal's hold on the Lock; the replay that shared it was destroyed inside
        // recoverPending.
        m_lock.reset();
        ShowInfo(std::exchange(m_undone, QString()));
    }
}

// A single pass with no box; Recover shows what was undone after this journal is gone.
TChangeJournal::TChangeJournal(TAdsConnection &connection, TChangeIntent intent, Quietly)
    : m_connection(&connection), m_intent(std::move(intent))
{
    lockAndRecover();
}

void TChangeJournal::lockAndRecover()
{
    if (!m_connection->IsConnected())
        m_connection->Connect();
    // The lock is taken before the journal file is read, so no other program can complete or
    // replace it while this one recovers.
    m_lock = std::make_shared<Lock>(m_connection->Folder());
    m_recovered = recoverPending();
    if (!m_recovered.isEmpty())
        qCWarning(lcJournal).noquote() << "interrupted change put right:" << m_recovered;
    if (!m_undone.isEmpty())
        qCWarning(lcJournal).noquote() << m_undone;
}

// Shares the caller's lock and sets m_replay, which turns write and remove into no-ops.
TChangeJournal::TChangeJournal(TAdsConnection &connection, TChangeIntent intent, std::shared_ptr<Lock> lock)
    : m_connection(&connection), m_intent(std::move(intent)), m_lock(std::move(lock)), m_replay(true)
{
}

TChangeJournal::~TChangeJournal() = default;

std::unique_ptr<TChangeJournal> TChangeJournal::Replay(const TChangeIntent &intent)
{
    return std::unique_ptr<TChangeJournal>(new TChangeJournal(*m_connection, intent, m_lock));
}

QString TChangeJournal::FilePath(const QString &folder)
{
    // The folder must end in "/": "/data/" gives "/data/AENDERUNG.JNL".
    return folder + QLatin1String(kFileName);
}

// The hook runs before each step and before the removal. When the first step throws, nothing was
// committed, so the journal is removed (a failed removal is only logged) and the error rethrown.
// When a later step throws, the journal stays: with steps A, B and C where B throws, A is
// committed, and the next change or the next start completes or undoes it.
void TChangeJournal::Commit(const QList<std::function<void()>> &steps)
{
    write();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        BeforeCommit();
        try {
            steps.at(i)();
        } catch (...) {
            if (i == 0) {
                try {
                    remove();
                } catch (const std::exception &e) {
                    qCWarning(lcJournal) << "journal of a change not made stays:" << e.what();
                }
            }
            throw;
        }
    }
    BeforeCommit();
    remove();
}

void TChangeJournal::SetBeforeCommit(std::function<void()> hook)
{
    beforeCommit() = std::move(hook);
}

void TChangeJournal::BeforeCommit()
{
    if (beforeCommit())
        beforeCommit()();
}

void TChangeJournal::write()
{
    // A replay runs under the journal being recovered, which must stay on disk until that recovery
    // succeeds.
    if (m_replay)
        return;
    // A journal of kind None could never be read back, because fromJson rejects it, so such a
    // change is refused before anything is written.
    if (m_intent.Kind == TChangeKind::None)
        throw EAdsError(QStringLiteral("Eine Änderung mehrerer Tabellen ohne Eintrag im Änderungsprotokoll"),
                        EAdsError::State);
    const QString path = m_lock->path();
    const QString temp = path + QLatin1String(kNewSuffix);
    const QByteArray name = QFile::encodeName(temp);
    // O_TRUNC overwrites whatever .neu file a kill left before its rename.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw fileError(QStringLiteral("geschrieben"), temp, errno);
    // Synced before the rename, so the name never points at content that is not yet on disk; errno
    // is saved before close can change it.
    const bool written = writeAll(fd, toJson(m_intent)) && ::fdatasync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!written) {
        ::unlink(name.constData());
        throw fileError(QStringLiteral("geschrieben"), path, e);
    }
    // The rename replaces the name in one step, so a reader finds either no journal or the whole
    // one.
    if (::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        const int renameError = errno;
        ::unlink(name.constData());
        throw fileError(QStringLiteral("geschrieben"), path, renameError);
    }
    // Without the folder sync the rename might not survive a crash.
    try {
        m_lock->syncFolder();
    } catch (...) {
        // The change is refused: its journal must not stay for a recovery to complete.
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
}

void TChangeJournal::remove()
{
    if (m_replay)
        return;
    const QString path = m_lock->path();
    // ENOENT counts as removed; the folder is then synced so the removal is durable.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw fileError(QStringLiteral("gelöscht"), path, errno);
    m_lock->syncFolder();
}

// No journal file gives an empty result. An unreadable one is logged and removed. Otherwise the
// replay completes it, filings through TMeasurementFiling and every other kind through
// CompleteCustomerChange, and the replay's m_undone is taken over. A platform error is rethrown
// with the change's description, keeping its kind when it is an EAdsError; the journal then stays,
// because the unlink below is never reached.
QString TChangeJournal::recoverPending()
{
    const QString path = m_lock->path();
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw EAdsError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(folderText(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    TChangeIntent intent;
    if (!fromJson(bytes, &intent)) {
        // Never written so by this program: nothing in it can be completed.
        qCWarning(lcJournal).noquote() << "unreadable journal removed:" << path << bytes.left(200);
    } else {
        const std::unique_ptr<TChangeJournal> replay = Replay(intent);
        try {
            switch (intent.Kind) {
            case TChangeKind::FileNew:
            case TChangeKind::Replace:
                // A filing built only to complete the journal under the replay.
                TMeasurementFiling(*m_connection, nullptr, QString(), false).Complete(*replay);
                break;
            default: CompleteCustomerChange(*replay); break;
            }
            m_undone = replay->m_undone;
        } catch (const EPlatformError &e) {
            const auto *ads = dynamic_cast<const EAdsError *>(&e);
            throw EAdsError(QStringLiteral("Eine unterbrochene Änderung (%1) konnte nicht abgeschlossen werden: %2")
                                .arg(intent.Describe(), e.message()),
                            ads ? ads->kind() : EAdsError::General);
        }
    }
    // Removed only after the change was completed or undone.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw fileError(QStringLiteral("gelöscht"), path, errno);
    m_lock->syncFolder();
    // For an unreadable journal the intent's kind stays None, so Describe gives an empty string:
    // the file is removed, but m_recovered stays empty and nothing is logged as put right.
    return intent.Describe();
}

QString TChangeJournal::Recover(TAdsConnection &connection)
{
    if (!connection.IsConnected())
        connection.Connect();
    // Checked first, so a start with no journal neither takes the lock nor waits for it.
    if (!QFile::exists(FilePath(connection.Folder())))
        return QString();
    // Copied out of the journal inside the block, so the box is shown only after its destructor
    // has released the lock.
    QString done, undone;
    {
        // Told once the folder's lock is let go: the box may stand a while.
        const TChangeJournal journal(connection, TChangeIntent(), Quietly{});
        done = journal.m_recovered;
        undone = journal.m_undone;
    }
    if (!undone.isEmpty())
        ShowInfo(undone);
    return done;
}
