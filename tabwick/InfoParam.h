#pragma once
// The window that explains the start arguments.
#include <QWidget>

class QLabel;
class QPushButton;

class TFormInfoParam : public QWidget
{
    Q_OBJECT
public:
    explicit TFormInfoParam(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QPushButton *BtExit = nullptr;
};
