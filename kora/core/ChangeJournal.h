#pragma once
// The intent journal of a change that spans several of Kora's tables. Each table
// is a file of its own, so no transaction spans them; instead the change's intent
// is written to a small file in the data folder (synced, file and folder) before
// its first commit and removed (the removal synced) after its last. A journal that
// a crash, or a commit that failed half way, left behind is completed or undone
// before the next such change and at the program's start: renames, deletes and
// emptyings are done again (every step finds done what was done; a rename whose new
// number another customer took meanwhile is undone instead; a rename whose customer
// cannot be told for sure moves nothing and says so), an import is undone (it
// records exactly the keys it adds), a filing is completed once its header is
// committed and undone before that, a replacement is written again from the rows it
// records.
//
// Commit() runs a change's steps between the journal's writing and its removal;
// TTableTransaction, which cannot commit several tables without a journal, commits
// through it. A lock on the data folder (flock) keeps the change of one
// program from being completed by another while it runs; it is held from the
// recovery that opens a change until the change ends (let go only while a box
// tells what that recovery undid).
#include "kora/link/TdaRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TAdsConnection;

enum class TChangeKind {
    None,
    RenameCustomer,    // Customer -> NewCustomer, the customer (by its name and address) and its Headers
    DeleteCustomer,    // Customer, its headers and their values
    DeleteMeasurement, // Header (of Customer): its values, itself, the owner's LastDate
    Import,            // Customers and Headers added, with the headers' values
    FileNew,           // Staged filed as Header of Customer
    Replace,           // Staged replaces the values of Header (of Customer)
    EmptyMeasurements, // every value and header, every customer's LastDate
    EmptyAll,          // every value, header and customer
};

// The staged record a filing takes: its record id and key.
struct TStagedKey
{
    qint64 Record = 0;
    QString Customer;
    double Zeit = 0;
    int Kind = 0;
};

// What a change is, and what is needed to finish or undo it.
struct TChangeIntent
{
    TChangeIntent() = default;
    explicit TChangeIntent(TChangeKind kind, const QString &customer = QString(), int header = 0,
                           const TStagedKey &staged = {})
        : Kind(kind), Customer(customer), Header(header), Staged(staged)
    {
    }

    TChangeKind Kind = TChangeKind::None;
    QString Customer;
    QString NewCustomer;
    int Header = 0;
    QStringList Customers;
    // Import: the headers it adds. Rename: the headers it moves, so an undo moves
    // back exactly those (journals of earlier builds did not record them).
    QList<qint64> Headers;
    bool HeadersKnown = false;
    // Rename: the customer's name and address fields as they were, which tell it
    // from another customer under one of its two numbers (a reload renumbers the
    // records, so a record number tells nothing), and whether no other customer had
    // them then: only then may a recovery follow the customer to a third number.
    // Journals of earlier builds have neither.
    QMap<QString, QString> Identity;
    bool IdentityUnique = false;
    // Import: the customer file it read.
    QString Source;
    // Import: stored customers whose empty LastDate it set (emptied again on undo).
    QStringList Dated;
    TStagedKey Staged;
    // Replace: the value rows (empty values of ZIV records stay empty), and for TDA
    // records the header's time (Staged.Zeit) and fuel name (unchanged when null) and
    // the customer's date.
    QList<TdaValueRow> Rows;
    bool Tda = false;
    QString Fuel;

    QString Describe() const;
};

class TChangeJournal
{
public:
    // A change about to begin: takes the data folder's change lock (waiting for
    // another program's as long as for a table's), then completes or undoes what a
    // journal left; what it undid is told in an information box, shown with the lock
    // let go (it is taken again afterwards). Throws EAdsError when that fails; the
    // journal then stays for the next time. The connection is connected when it is
    // not.
    explicit TChangeJournal(TAdsConnection &connection, TChangeIntent intent = {});
    ~TChangeJournal();
    TChangeJournal(const TChangeJournal &) = delete;
    TChangeJournal &operator=(const TChangeJournal &) = delete;

    TAdsConnection &Connection() const { return *m_connection; }
    // Filled in before the first commit (an import knows its keys only then).
    TChangeIntent &Intent() { return m_intent; }
    const TChangeIntent &Intent() const { return m_intent; }

    // The commits of `intent` under this journal's lock, with nothing written or
    // removed: for the completion of a journal found, and of the marks an earlier
    // build left in the staging table.
    std::unique_ptr<TChangeJournal> Replay(const TChangeIntent &intent);

    // The change's steps (each the commit of one table) in order, the intent
    // written and synced before the first and removed after the last (neither when
    // replaying). When the first step fails nothing was changed: the journal goes.
    // When a later one fails it stays, and the next change or start puts the change
    // right.
    void Commit(const QList<std::function<void()>> &steps);

    // Runs before every commit of a table (each step) and before a journal is
    // removed, in the whole process (tests stop the program there).
    static void SetBeforeCommit(std::function<void()> hook);
    static void BeforeCommit();

    // The program's start (and the import and a new customer, before they read the
    // stored numbers): completes or undoes what a journal left in the connection's
    // folder. Returns what was done, empty when there was none.
    // Throws EAdsError as the constructor does.
    static QString Recover(TAdsConnection &connection);

    // A recovery that undid a change the user believes made (an import, a rename
    // whose new number another customer took), or did other than the change meant,
    // says so here; the recovery shows it.
    void Undone(const QString &notice) { m_undone = notice; }
    // The journal's file in a data folder (ending in "/").
    static QString FilePath(const QString &folder);

private:
    class Lock;
    struct Quietly
    {
    };
    // The public constructor without telling what a recovery undid.
    TChangeJournal(TAdsConnection &connection, TChangeIntent intent, Quietly);
    TChangeJournal(TAdsConnection &connection, TChangeIntent intent, std::shared_ptr<Lock> lock);
    // Takes the change lock and puts right what a journal left.
    void lockAndRecover();
    void write();
    void remove();
    // Completes or undoes the journal on disk; its description, empty when none.
    QString recoverPending();

    TAdsConnection *m_connection;
    TChangeIntent m_intent;
    std::shared_ptr<Lock> m_lock;
    bool m_replay = false;
    QString m_recovered; // what the constructor put right
    QString m_undone;    // what a replay undid, in the user's words
};
