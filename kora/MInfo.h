#pragma once
// The progress window of long work: a title, two info lines or a bar, and a cancel
// button whose click the work sees at its next check. While shown it is
// application-modal, so the only input the work takes meanwhile is the cancel.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormMInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TFormMInfo(QWidget *parent = nullptr);

    QLabel *LabelTitel;
    QLabel *LabelInfo;
    QLabel *Labelinfo2;
    QProgressBar *Progress;
    QPushButton *BtAbbruch;
    bool Cancelled = false;

    void Start(const QString &title, bool withCancel);
    void ShowText(const QString &text);
    void ShowText2(const QString &text);
    void SetPosition(int value);
    void SetMaximum(int value);
    void BtAbbruchClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showIfHidden();
    static void processEvents();
};
