#pragma once
// The dialog of the data reduction: the list of tables and their date fields
// (REDUCE.CFG in the data folder by default) and the cutoff date.
#include <QDialog>
#include <QStringList>

#include <functional>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormReduce : public QDialog
{
    Q_OBJECT
public:
    explicit TFormReduce(QWidget *parent = nullptr);

    // Loads REDUCE.CFG of the data folder when there is one and shows the dialog:
    // true when it was closed with "OK".
    bool ExecuteReduceDialog(const QString &dataFolder);

    // The cutoff: records dated before it go.
    double Cutoff() const;
    // 1 January of the year before `today`.
    void SetDefaultCutoff(const QDate &today);
    QStringList Lines() const;

    // Loads the list from a file (code page 1252): false, and the list unchanged,
    // when it cannot be read.
    bool LoadList(const QString &file);
    // Saves the list (code page 1252, CR LF); a failure is shown.
    bool SaveList(const QString &file);

    // File dialogs: the folder or file proposed, the chosen file (empty: cancelled).
    // Tests replace them.
    std::function<QString(const QString &proposed)> OpenFileName;
    std::function<QString(const QString &proposed)> SaveFileName;

    QLabel *Labelreduce = nullptr;
    QPlainTextEdit *Memoreduce = nullptr;
    QPushButton *BtreduceLoad = nullptr;
    QPushButton *BtReduceSave = nullptr;
    QDateEdit *EditDatum = nullptr;
    QPushButton *BtOk = nullptr;
    QPushButton *BtAbbruch = nullptr;

public slots:
    void BtreduceLoadClick();
    void BtReduceSaveClick();
    void BtOkClick();

private:
    QString m_openProposal;
    QString m_saveProposal;
};
