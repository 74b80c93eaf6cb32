#pragma once
// The database selection: an alias of the alias list (or typed) and the server type.
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

struct TSelectDbResult
{
    QString Alias;       // empty when the dialog was cancelled
    int ServerType = 1;  // 1 Local, 2 Remote, 3 Automatik
    bool EndProgram = false; // "Abbruch" or Escape: the program ends
};

class TFormSelectDB : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSelectDB(QWidget *parent = nullptr);

    // Fills the list, shows the dialog and waits.
    TSelectDbResult SelectDatabase();
    // The keys of [DataBases] of the alias list.
    void LoadDatabaseList();
    // The chosen server type's position, -1 for none.
    int ServerTypeIndex() const;

    QLabel *Label1 = nullptr;
    QComboBox *Editdb = nullptr;
    QGroupBox *RgServerType = nullptr;
    QRadioButton *ServerTypes[3] = {};
    QPushButton *BtOk = nullptr;
    QPushButton *BtAbbruch = nullptr;

public slots:
    void EditdbChange();
    void BtOkClick();
    void BtAbbruchClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetServerTypeIndex(int index);

    QButtonGroup *m_types;
    bool m_endProgram = false;
};
