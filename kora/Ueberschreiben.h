#pragma once
// The overwrite question of the measurement take-over.
#include <QDialog>

class QLabel;
class QPushButton;

class TFormUeberschreiben : public QDialog
{
    Q_OBJECT
public:
    enum Answer { None = 0, Ja = 1, Alle = 2, Nein = 3, Abbrechen = 4 };

    explicit TFormUeberschreiben(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QPushButton *BtJa;
    QPushButton *BtAlle;
    QPushButton *BtNein;
    QPushButton *BtAbbrechen;
    int AnswerCode = None;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Sets yes, all or cancel by the answer; "Nein" and closing set nothing. The flags
// are only ever set, never cleared.
void OverwriteQuery(const QString &text1, const QString &text2, bool &yes, bool &all, bool &cancel);
