#pragma once
// The one way the programs show their modal message boxes. Tests and unattended
// runs install another implementation that records the texts and answers questions.
#include <QList>
#include <QStringList>
#include <QString>

// Dialog results, numbered as the original platform numbers them.
namespace ModalResult {
inline constexpr int None = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace ModalResult

class MessageService
{
public:
    enum class Kind { Confirmation, Error, Information };

    virtual ~MessageService() = default;
    // True only when Yes was chosen; Escape or closing the box is No.
    virtual bool askYesNo(const QString &text) = 0;
    // The same with No as the default button, for questions where Enter must not do
    // harm. Services without such a box ask as askYesNo does.
    virtual bool askYesNoDefaultNo(const QString &text);
    virtual void showError(const QString &text) = 0;
    // The box's dialog result (ModalResult).
    virtual int showInfo(const QString &text) = 0;
    // Yes, No or Cancel (ModalResult) with the given caption; Escape or closing the
    // box is Cancel. Services without such a box ask Yes/No.
    virtual int askYesNoCancel(const QString &caption, const QString &text);

    // The installed service, or a StderrMessageService.
    static MessageService &instance();
    // Installs a service (not owned); nullptr restores the default. Returns the
    // previously installed one.
    static MessageService *install(MessageService *service);
};

// Unattended runs and programs without windows: every text goes to the log
// (standard error) with its caption, questions are answered No. The default until
// a program installs its dialogs (platform/gui/GuiApplication.h).
class StderrMessageService : public MessageService
{
public:
    bool askYesNo(const QString &text) override;
    void showError(const QString &text) override;
    int showInfo(const QString &text) override;
};

// Records every message and answers every question with `answerYes`, or with the
// queued `answers` while there are any.
class RecordingMessageService : public MessageService
{
public:
    struct Entry
    {
        Kind kind;
        QString text;
        bool defaultNo = false; // a question asked with No as its default button
        bool operator==(const Entry &) const = default;
    };

    QList<Entry> entries;
    QList<bool> answers;
    bool answerYes = false;
    // Answers of askYesNoCancel (ModalResult) while there are any; then it answers as
    // askYesNo does.
    QList<int> choices;

    bool askYesNo(const QString &text) override;
    bool askYesNoDefaultNo(const QString &text) override;
    int askYesNoCancel(const QString &caption, const QString &text) override;
    void showError(const QString &text) override;
    int showInfo(const QString &text) override;

    QStringList texts() const;
};

// Installs a service for the life of a scope and puts the previous one back.
class ScopedMessageService
{
public:
    explicit ScopedMessageService(MessageService *service) : m_previous(MessageService::install(service)) {}
    ~ScopedMessageService() { MessageService::install(m_previous); }
    ScopedMessageService(const ScopedMessageService &) = delete;
    ScopedMessageService &operator=(const ScopedMessageService &) = delete;

private:
    MessageService *m_previous;
};
