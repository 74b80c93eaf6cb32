#pragma once
// The memo field editor: one memo field of a table in a text pane, with the line
// count, a navigator over the table's records, loading and saving text files, and
// "Text only". Rich text cannot be shown here: either way the text appears as it is
// stored.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TAdsTable;

class TStrEditDlg : public QDialog
{
    Q_OBJECT
public:
    TStrEditDlg(TAdsTable &table, const QString &fieldName, QWidget *parent = nullptr);
    ~TStrEditDlg() override;

    // The label's text: "%d %s" with the lines of the memo and "Line" or "Lines".
    void UpdateLineCount();
    // Moves the table (first, prior, next, last), taking the memo's changes along.
    void Navigate(int button);
    void OKBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();

    QLabel *LineCount = nullptr;
    QList<QToolButton *> Navigator;
    QCheckBox *TextOnly = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *LoadBtn = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    const QString SingleLine = QStringLiteral("Line");
    const QString MultipleLines = QStringLiteral("Lines");

private:
    void ShowRecord();
    void MemoChanged();
    // Writes the memo into the field when the record is being edited and the text
    // differs; false when the field would not take it (reported).
    bool StoreMemo();

    TAdsTable &m_table;
    QString m_fieldName;
    bool m_loading = false;
};

// Edits one memo field of the table's current record; true when the dialog ended
// with "OK".
bool EditMemoField(TAdsTable &table, const QString &fieldName, QWidget *parent = nullptr);
