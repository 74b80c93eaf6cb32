#pragma once
// The question of the structure update for one table: update it, update it and all
// further ones, skip it, or stop.
#include <QDialog>

class QLabel;
class QPushButton;

class TUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateDialog(QWidget *parent = nullptr);

    // 3 "Update ausführen", 4 "Alle", 2 "Überspringen", 1 "Abbrechen"; 0 when the
    // dialog was closed otherwise.
    int AskStructureUpdate(const QString &file);

    QLabel *LabelText = nullptr;
    QPushButton *BtUpdate = nullptr;
    QPushButton *BtAlle = nullptr;
    QPushButton *BtSkip = nullptr;
    QPushButton *BtAbbrechen = nullptr;
};
