#pragma once
// Language files and form translation. A language file holds, per form, lines
// "Component.Property=Text" that replace the form's German texts when it is shown;
// collect mode adds the texts of every form shown to the file.
#include "kora/core/Settings.h"
#include "platform/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Dynamic properties: a form (components are searched up to the next form), objects
// that are not components, and lists whose items the program makes.
inline constexpr const char *kFormProperty = "koraForm";
inline constexpr const char *kGeneratedProperty = "koraGenerated";
inline constexpr const char *kGeneratedItemsProperty = "koraGeneratedItems";

// Names a widget as a form of the program.
void MarkForm(QWidget *form, const QString &name);
// The name up to its first "_" (further instances share the first one's texts).
QString BaseFormName(const QString &name);
// "¶" stands for a line break in a language file.
QString DecodeLineBreaks(const QString &text);
QString EncodeLineBreaks(const QString &text);

struct TLangSection
{
    QString Name;
    QStringList Lines;
};

// The contents of one language file.
struct TLanguageFile
{
    QString NameLine; // line 1 as read
    QList<TLangSection> Sections;

    // False, changing nothing, when the file is missing, unreadable or has no line.
    bool Load(const QString &fileName);
    // Line 1 is `languageName`, then each section's header and lines; CR LF, code page 1252.
    Result<> Save(const QString &fileName, const QString &languageName) const;
    int FindSection(const QString &name) const; // without regard to case, -1 when none
};

// Applies one entry line to a form.
void ApplyTextEntry(const QString &line, QWidget *form);
// Adds "key=text" unless the text is blank or the key is there; true when added.
bool AddTextEntry(const QString &key, const QString &text, TLangSection &section);
// Offers every text of the form to its section.
void CollectFormTexts(QWidget *form, TLangSection &section);

// The language file chosen at start: the stored one, then the arguments (ENG_ ,
// -L<file>, -CL); programBase is the upper-cased program file name ("KORA").
struct TLanguageChoice
{
    QString FileName;
    bool CollectMode = false;
};
TLanguageChoice ChooseLanguageFile(const QString &storedFile, const QStringList &arguments,
                                   const QString &programDir, const QString &programBase);

// The language manager: the loaded file, the language list and collect mode.
class TLanguage : public QObject
{
    Q_OBJECT
public:
    TLanguageFile File;
    int CurrentSection = -1;
    QString LanguageFileName;
    QStringList LangFileNames; // file names of the language menu, in discovery order
    bool CollectMode = false;
    bool Loaded = false;
    // Entries added by collect mode since the file was last loaded or saved.
    bool CollectedUnsaved = false;

    // The program's arguments after its name.
    QStringList Arguments;
    // The main window: only it gets the language menu and has child windows.
    QPointer<QWidget> MainWindow;
    // The settings that take the loaded language's name; the program hands its own.
    TKoraSettings *Settings = nullptr;

    // Chooses and loads the language file: the one the settings name, then the arguments.
    void InitLanguage();
    // As InitLanguage, with the settings' file and language name given.
    void InitLanguage(const QString &storedFile, const QString &storedName);
    bool LoadLanguageFile(const QString &fileName);
    Result<> SaveLanguageFile(const QString &fileName);
    void TranslateForm(QWidget *form);
    void ApplyLanguage(QWidget *form);
    void ApplyFormSection(QWidget *form, int section);
    // Language names (line 1 of each "*.lng" of the program folder); fills LangFileNames.
    QStringList ListLanguageFiles();
    void BuildLanguageMenu(QWidget *form);
    // Switches to LangFileNames[index].
    void SelectLanguage(int index);

    // Back to the state before the first translation (tests).
    void Reset();

signals:
    // The file was loaded anew (the editor shows its sections).
    void FileLoaded();
    void CollectModeStarted();

private:
    TKoraSettings &settings() { return Settings ? *Settings : m_unbound; }
    // Takes the name while no settings are handed (windows on their own in tests).
    TKoraSettings m_unbound;
};

TLanguage &Language();
void TranslateForm(QWidget *form);
