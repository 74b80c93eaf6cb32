#pragma once
// "Sprachverwaltung": the translator's editor of the loaded language file.
#include <QMainWindow>

class QListWidget;
class QPlainTextEdit;
class QAction;
class TLanguage;

class TFormlang : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormlang(TLanguage &language, QWidget *parent = nullptr);

    QListWidget *FormList;
    QPlainTextEdit *Memo;
    QAction *MnOeffnen;
    QAction *MnSpeichern;
    QAction *MnSpeichernAls;
    QAction *MnEnde;
    QAction *MnUpdaten;
    QAction *MnEintragLoeschen;
    bool Modified = false;

    // Shows the sections of the loaded file.
    void ShowFile();
    void FormListClick();
    void UpdatenClick();
    // False when the file could not be written (the error was shown).
    bool SpeichernClick();
    void SpeichernAlsClick();
    void OeffnenClick();
    void EintragLoeschenClick();

private:
    TLanguage &m_language;
    void showCaption();
};
