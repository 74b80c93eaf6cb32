#pragma once
// The report's data module: three connection slots, each holding one alias of the
// alias list for the run, ten query datasets and three detail tables bound to them,
// the field readers the script uses (they never throw) and the alias, table and
// field lists of the editor.
//
// All table access of the report engine goes through this class.
#include "platform/Result.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsQuery.h"
#include "platform/tables/AdsTable.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

class Tdatamodul : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQueries = 10;
    static constexpr int kDetails = 3;
    static constexpr int kDatasets = kQueries + kDetails;
    static constexpr int kSlots = 3;

    explicit Tdatamodul(QObject *parent = nullptr);
    ~Tdatamodul() override;

    // Connection slots 1..3 ("ads1".."ads3") and the editor's own connection.
    TAdsConnection *Slot(int k) const; // nullptr outside 1..3
    TAdsConnection AdsConnection;
    TAdsTable Tablex;
    QString SlotAlias[kSlots + 1]; // 1..3, empty = free

    // Datasets 1..13: 1..10 queries, 11..13 the detail tables 1..3; nullptr outside.
    TAdsDataSet *Datasets(int n) const;
    TAdsQuery *Query(int n) const;        // 1..10
    TAdsTable *DetailTable(int n) const;  // 1..3
    // The dataset that detail table n follows, 0 = none.
    int DetailSources[kDetails + 1] = {0, 0, 0, 0};

    // Opens a connection for an alias of the alias list. An alias the list does not
    // hold leaves the connection closed (no error); a connection that cannot be
    // opened gives "Fehler beim Öffnen der Datenbank " + alias.
    Result<> OpenAliasConnection(const QString &alias, TAdsConnection &connection);
    // Closes the slot connections and frees the slots; datasets keep their bindings.
    void ResetConnections();
    // Gives slot k (1, 2; anything else is 3) the alias and opens it.
    Result<> OpenConnectionSlot(const QString &alias, int k);
    // Binds query n (1..10) / detail table n (1..3) to the slot of the alias, taking
    // a free slot when none holds it. With all slots taken by other aliases the bind
    // fails ("Fehler beim Öffnen der Datenbank " + alias): a dataset is never left on
    // another alias's database.
    Result<> BindQuery(const QString &alias, int n);
    Result<> BindDetailTable(const QString &alias, int n);

    // Detail table n follows dataset `master` (1..13, 0 = none) on the leading fields
    // of its index, matched with the master's fields (";"-separated).
    void LinkDetail(int n, int master, const QString &masterFields);
    // Closes every dataset and detaches the detail tables from their masters.
    void CloseDatasets();

    // Field readers; they never throw. Dataset n is 1..13.
    QString FieldAsText(int n, const QString &name) const;           // "?" on failure
    // "#k" is time account k (1..80) of Konten1/Konten2 in hours; a k outside sets
    // *badAccount (when given) and gives 0. Other failures give 0.
    double FieldAsFloat(int n, const QString &name, bool *badAccount = nullptr) const;
    double FieldAsDate(int n, const QString &name) const;            // 0 on failure
    // The date in the short date format, "" for none or on failure.
    QString FieldAsShortDate(int n, const QString &name) const;
    bool FieldAsBool(int n, const QString &name) const;              // false on failure
    // The whole text of a field with its line breaks; throws EAdsError when it
    // cannot be read.
    QString FieldText(int n, const QString &name) const;

    // The editor's lists.
    void ListAliases(QStringList &list);
    void ListTables(const QString &alias, QStringList &list);
    void ListTableFields(const QString &alias, const QString &table, QStringList &list);

    // A time account of the 480-byte block (6-byte real at (k-1)*6) in hours.
    static double TimeAccount(const QByteArray &block, int k);
    static double Real48(const uchar *bytes);

private:
    Result<> Bind(const QString &alias, TAdsDataSet *ds);
    TAdsField *Field(int n, const QString &name) const;
    void Unlink(int n);

    TAdsConnection *m_slots[kSlots + 1] = {};
    TAdsQuery *m_queries[kQueries + 1] = {};
    TAdsTable *m_details[kDetails + 1] = {};
    // Fields looked up by the names scripts write (upper case), per dataset; emptied
    // whenever the dataset opens, closes or changes its state.
    mutable QList<QPair<QString, TAdsField *>> m_fieldCache[kDatasets + 1];
};

// The alias a script's alias name stands for: the second word of the first
// translation line ("name;alias") whose first word, folded, equals the name.
QString TranslateAlias(const QString &name, const QStringList &runAliases);
