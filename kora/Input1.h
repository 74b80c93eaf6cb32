#pragma once
// One-line input: a prompt and a field of at most 16 capitals.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormInput1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFormInput1(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *BtOk;
    QPushButton *BtAbbruch;

    void BtOkClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// True on OK with `text` := the field; a field of blanks is refused on OK.
bool ExecuteInput1(const QString &caption, const QString &prompt, QString &text);
