#pragma once
// The common part of tables and queries: state, end flags, the current record, its
// fields, and the master/detail links. Field names are found without regard to case;
// of two fields with one name (a query's "k.ID, m.ID") the name finds the first, the
// others are reached by index.
//
// Field objects live as long as their data set: a TAdsField* stays a valid object
// across Close and Open. After an Open it reads the field of that name again (if the
// new layout has one); while closed, or when the layout lacks its name, the Try*
// readers report a failure and the throwing readers throw.
#include "platform/Result.h"
#include "platform/tables/AdsTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <array>
#include <memory>
#include <vector>

class TAdsDataSet;

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TAdsField
{
public:
    TAdsField(TAdsDataSet *dataSet, int index, const TAdsFieldDef &def);

    const QString &FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    int Index() const { return m_index; }
    const TAdsFieldDef &Def() const { return m_def; }
    // The column type as the file (or a query's source column) declares it, e.g.
    // "CHAR(40)", "DATETIME"; empty for a computed query column.
    const QString &DeclaredType() const { return m_declared; }
    TAdsDataSet *DataSet() const { return m_dataSet; }
    // Part of the open data set's layout.
    bool Bound() const;

    bool IsNull() const;
    // The value is held as text (as dates are stored: "YYYY-MM-DD").
    bool HoldsText() const;
    // Program form: QString, qint64, bool, double (also for dates: days since
    // 30.12.1899), QByteArray; a null field gives an invalid QVariant.
    QVariant Value() const;
    QString AsString() const;
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    double AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    // The bytes the field holds: bytes and blob fields as stored, text fields in
    // code page 1252; other types throw.
    QByteArray RawBytes() const;
    // German display forms: dates "dd.MM.yyyy", date-times with "hh:mm:ss" unless
    // midnight, numbers in the general format with ",".
    QString DisplayText() const;

    // Readers that never throw: the value, or the German text of why there is none
    // (data set closed, field not in the open layout, value not convertible). A
    // null field reads as "", 0, 0, False and no bytes, as the throwing readers do.
    Result<QString> TryAsString() const;
    Result<qint64> TryAsLargeInt() const;
    Result<double> TryAsFloat() const;
    Result<double> TryAsDateTime() const;
    Result<bool> TryAsBoolean() const;
    Result<QByteArray> TryRawBytes() const;
    Result<QString> TryDisplayText() const;

    // Setters need the data set in edit or insert state; they throw EAdsError.
    // SetAsString takes what AsString gives, for every type (dump and reload).
    void SetAsString(const QString &text);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(double value);
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray &bytes);
    // Bytes and blob fields take the bytes (a declared size cuts them), text fields
    // read them in code page 1252; other types throw.
    void SetRawBytes(const QByteArray &bytes);
    void SetValue(const QVariant &value);
    void Clear();

    // The readers above for a value in its stored form (as the current record holds
    // it) of a field of this definition; for reads straight from the file.
    static QString StoredAsString(const TAdsFieldDef &def, const QVariant &stored);
    static double StoredAsDateTime(const TAdsFieldDef &def, const QVariant &stored);
    static QByteArray StoredAsBytes(const TAdsFieldDef &def, const QVariant &stored);

private:
    friend class TAdsDataSet;
    const QVariant &raw() const;
    void store(QVariant storage);
    void checkBound() const;

    TAdsDataSet *m_dataSet;
    int m_index;
    TAdsFieldDef m_def;
    QString m_declared;
    QString m_lookupName; // the last name it was found by (TAdsDataSet::FindField)
};

class TAdsDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TAdsDataSet(QObject *parent = nullptr);
    ~TAdsDataSet() override;

    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    virtual void Open() = 0;
    // Never throws.
    virtual void Close() = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // No current record (empty set, or closed).
    bool IsEmpty() const { return !m_hasRow && m_state != TDataSetState::Insert; }
    virtual int RecordCount() = 0;

    // Posts a pending edit or insert (tables); nothing for read-only data sets.
    virtual void CheckBrowseMode() {}
    // Drops a pending edit or insert.
    void Cancel();

    int FieldCount() const { return int(m_fields.size()); }
    TAdsField *Fields(int index) const;
    TAdsField *FieldByName(const QString &name) const; // throws when missing
    TAdsField *FindField(const QString &name) const;   // nullptr when missing
    QStringList FieldNames() const;
    const QList<TAdsFieldDef> &FieldDefs() const { return m_defs; }

    // The data set this one follows as a detail, or nullptr.
    virtual TAdsDataSet *MasterDataSet() const { return nullptr; }

signals:
    // After the current record changed: moves, open, refresh, post, delete.
    void afterScroll();
    void stateChanged();

protected:
    friend class TAdsField;
    friend class TAdsTable;
    virtual void checkCanModify() const;
    // Called on a detail when its master opened, moved or closed.
    virtual void masterChanged() {}

    void setupFields(const QList<TAdsFieldDef> &defs, const QStringList &declared);
    void clearFields();
    void setState(TDataSetState state);
    void setRow(const QList<QVariant> &values) { m_row = values; m_hasRow = true; }
    void clearRow() { m_row.clear(); m_hasRow = false; }
    void checkActive() const;

    // Details post their pending edits before this data set moves; throws.
    void checkDetailsBrowse();
    // After this data set opened or moved.
    void notifyDetails();
    // After it closed: never throws; a detail edit that cannot be posted is dropped
    // and the user told.
    void notifyDetailsClosed() noexcept;

    QList<TAdsFieldDef> m_defs;
    std::vector<TAdsField *> m_fields;                // the open layout, in order
    std::vector<std::unique_ptr<TAdsField>> m_owned;  // every field object ever made
    QHash<QString, int> m_exactNames;
    QHash<QString, int> m_foldedNames;
    TDataSetState m_state = TDataSetState::Inactive;
    QList<QVariant> m_row;
    bool m_hasRow = false;
    QList<QVariant> m_edit;
    bool m_eof = true;
    bool m_bof = true;
    QList<QPointer<TAdsDataSet>> m_details;

private:
    // Recent name lookups by the address of the name's characters (field names in
    // loops are the same literal each time); checked against the text on a hit.
    struct NameHit
    {
        const QChar *chars = nullptr;
        int index = -1;
    };
    mutable std::array<NameHit, 32> m_nameHits;
};
