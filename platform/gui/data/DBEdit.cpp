/*
 * Keeps a line edit and a plain-text edit in step with one field of a table's current record.
 * TFieldLink holds the table and field, reads the value and writes typed text, with a writing flag
 * set around its table calls. Each edit binds it with its own Refresh, which the table's scroll
 * and state signals call and which does nothing while that flag is set, so a write's own signals
 * never replace the text being typed. A write the link refuses makes the edit read the field
 * again.
 */
#include "platform/gui/data/DBEdit.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

void TFieldLink::Bind(QObject *owner, TAdsTable *table, const QString &field, std::function<void()> refresh)
{
    m_table = table;
    m_field = field;
    QObject::connect(table, &TAdsTable::afterScroll, owner, refresh);
    QObject::connect(table, &TAdsTable::stateChanged, owner, refresh);
    // Runs once at binding so the edit shows the value before any table signal arrives.
    refresh();
}

QString TFieldLink::Value() const
{
    if (!m_table || !m_table->Active() || m_table->IsEmpty())
        return QString();
    const TAdsField *f = m_table->FindField(m_field);
    return f ? f->AsString() : QString();
}

bool TFieldLink::Write(const QString &text)
{
    if (!m_table || !m_table->Active())
        return false;
    // From browse mode the record goes into edit mode first; the flag also covers Edit(), so a
    // refresh it triggers through the table's signals is skipped.
    if (m_table->State() == TDataSetState::Browse) {
        if (m_table->IsEmpty())
            return false;
        m_writing = true;
        m_table->Edit();
        m_writing = false;
    }
    m_writing = true;
    // The guard clears the flag also when SetAsString throws, so a refused value does not leave
    // every later refresh skipped.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_writing};
    m_table->FieldByName(m_field)->SetAsString(text);
    return true;
}

TDBEdit::TDBEdit(const QString &name, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only typing reaches here, not setText; with WritesField off the typed text simply stays,
        // and a refused write puts the field's value back.
        if (WritesField && !m_link.Write(text))
            Refresh();
    });
}

void TDBEdit::SetField(TAdsTable *table, const QString &field)
{
    m_link.Bind(this, table, field, [this] { Refresh(); });
}

void TDBEdit::Refresh()
{
    if (m_link.Writing())
        return;
    const QString v = m_link.Value();
    if (v != text())
        setText(v);
}

TDBMemo::TDBMemo(const QString &name, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(name);
    // textChanged also fires for this class's own setPlainText calls, which m_setting marks.
    // Example: MaxLength 5 and "abcdefg" pasted: the text is cut to "abcde", the cursor set to its
    // end, then written.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_setting)
            return;
        QString t = toPlainText();
        if (MaxLength > 0 && t.size() > MaxLength) {
            t.truncate(MaxLength);
            m_setting = true;
            setPlainText(t);
            moveCursor(QTextCursor::End);
            m_setting = false;
        }
        if (!m_link.Write(t))
            Refresh();
    });
}

void TDBMemo::SetField(TAdsTable *table, const QString &field)
{
    m_link.Bind(this, table, field, [this] { Refresh(); });
}

void TDBMemo::Refresh()
{
    if (m_link.Writing())
        return;
    const QString v = m_link.Value();
    if (v == toPlainText())
        return;
    m_setting = true;
    setPlainText(v);
    m_setting = false;
}
