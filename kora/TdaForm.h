#pragma once
// "TDA": the log window of the instrument driver. It shows the driver's log lines
// (each command with " - " and its reply or "Timeout"); the driver keeps lines only
// while the window is shown.
#include <QWidget>

class QPlainTextEdit;
class Ttda;

class TFormTda : public QWidget
{
    Q_OBJECT
public:
    explicit TFormTda(Ttda &tda, QWidget *parent = nullptr);
    ~TFormTda() override;

    QPlainTextEdit *Memo;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void logChanged();

    Ttda &m_tda;
    qsizetype m_lines = 0; // log lines the memo shows
};
