#pragma once
// Edits bound to a field of a table: they show the current record's value and,
// when the user types, put the table into edit mode and write the field.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

class TAdsTable;

// What the two edits share: the table, the field and the guard against their own
// writes echoing back.
class TFieldLink
{
public:
    void Bind(QObject *owner, TAdsTable *table, const QString &field, std::function<void()> refresh);
    TAdsTable *Table() const { return m_table; }
    const QString &FieldName() const { return m_field; }
    // The field's value of the current record; empty without one.
    QString Value() const;
    // Writes typed text into the field (edit mode first); false when the table has
    // no record to write to.
    bool Write(const QString &text);
    bool Writing() const { return m_writing; }

private:
    QPointer<TAdsTable> m_table;
    QString m_field;
    bool m_writing = false;
};

class TDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBEdit(const QString &name, QWidget *parent = nullptr);
    void SetField(TAdsTable *table, const QString &field);
    // Off: typing changes only the text (the customer number, renamed on its own).
    bool WritesField = true;
    // The text differs from the field's value.
    bool HoldsChange() const { return text() != m_link.Value(); }
    void Refresh();

private:
    TFieldLink m_link;
};

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(const QString &name, QWidget *parent = nullptr);
    void SetField(TAdsTable *table, const QString &field);
    void Refresh();
    // At most this many characters (0: any).
    int MaxLength = 0;

private:
    TFieldLink m_link;
    bool m_setting = false;
};
