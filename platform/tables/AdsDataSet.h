#pragma once
// The common part of tables and queries: state, end flags, the current record and
// its fields. Field names are found without regard to case.
#include "platform/tables/AdsTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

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
    TAdsDataSet *DataSet() const { return m_dataSet; }

    bool IsNull() const;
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
    // German display forms: dates "dd.MM.yyyy", date-times with "hh:mm:ss" unless
    // midnight, numbers in the general format with ",".
    QString DisplayText() const;

    // Setters need the data set in edit or insert state; they throw EAdsError.
    void SetAsString(const QString &text);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(double value);
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray &bytes);
    void SetValue(const QVariant &value);
    void Clear();

private:
    const QVariant &raw() const;
    void store(const QVariant &storage);

    TAdsDataSet *m_dataSet;
    int m_index;
    TAdsFieldDef m_def;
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

    int FieldCount() const { return int(m_fields.size()); }
    TAdsField *Fields(int index) const;
    TAdsField *FieldByName(const QString &name) const; // throws when missing
    TAdsField *FindField(const QString &name) const;   // nullptr when missing
    QStringList FieldNames() const;
    const QList<TAdsFieldDef> &FieldDefs() const { return m_defs; }

signals:
    // After the current record changed: moves, open, refresh, post, delete.
    void afterScroll();
    void stateChanged();

protected:
    friend class TAdsField;
    virtual void checkCanModify() const;

    void setupFields(const QList<TAdsFieldDef> &defs);
    void clearFields();
    void setState(TDataSetState state);
    void setRow(const QList<QVariant> &values) { m_row = values; m_hasRow = true; }
    void clearRow() { m_row.clear(); m_hasRow = false; }
    void checkActive() const;

    QList<TAdsFieldDef> m_defs;
    std::vector<std::unique_ptr<TAdsField>> m_fields;
    QHash<QString, int> m_exactNames;
    QHash<QString, int> m_foldedNames;
    TDataSetState m_state = TDataSetState::Inactive;
    QList<QVariant> m_row;
    bool m_hasRow = false;
    QList<QVariant> m_edit;
    bool m_eof = true;
    bool m_bof = true;
};
