#pragma once
// The alias editor: creates, changes and deletes the aliases of the alias list
// "Ads.INI", the one file all three programs read.
#include "platform/Result.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class TDirEdit;

// Whether a name may go into the alias list as a key: not empty, no "=", "[", "]",
// ";" or line break, no blanks at either end.
Result<> CheckAliasName(const QString &name);

class TFormAlias : public QDialog
{
    Q_OBJECT
public:
    // `alias`: the alias the tool works on, selected when the list holds it.
    explicit TFormAlias(const QString &alias, QWidget *parent = nullptr);

    bool Changed() const { return m_changed; }

    // Asks for the name of a new alias; false when cancelled. Tests replace it.
    std::function<bool(QString *name)> AskName;
    // The alias help behind "Hilfe"; the button is disabled while it is unset.
    std::function<void()> HelpAction;

    QComboBox *EditAlias = nullptr;
    TDirEdit *EditPfad = nullptr;
    QComboBox *EditTyp = nullptr;
    QCheckBox *cbR = nullptr;
    QCheckBox *CBL = nullptr;
    QCheckBox *CBI = nullptr;
    QPushButton *RxSpeedButton1 = nullptr; // "Löschen"
    QPushButton *RxSpeedButton2 = nullptr; // "Neu"
    QPushButton *BtSave = nullptr;
    QPushButton *Btzurueck = nullptr;
    QPushButton *BtHilfe = nullptr;
    QPushButton *RxSpeedButton3 = nullptr; // "Beenden"

public slots:
    void LoadAliasList();
    void ShowAliasSettings();
    // Writes the alias shown; false (and the error shown) when it was not written,
    // the change then stays in the form.
    bool SaveAliasSettings();
    void DeleteAlias();
    void NewAlias();
    // Closing: with a pending change asks whether to save it first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void MarkChanged();
    void SetChanged(bool changed);

    QString m_alias;
    bool m_changed = false;
    bool m_filling = false;
};

// Creates the editor for `alias`, shows it, waits and releases it.
void ShowAliasDialog(const QString &alias, QWidget *parent = nullptr,
                     const std::function<void(TFormAlias &)> &prepare = {});
