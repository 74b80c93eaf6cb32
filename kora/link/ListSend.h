#pragma once
// Sending the send list to the instrument: numbered ZIV lines, each acknowledged,
// or one TDA line per customer through the driver. The logic of the two send
// windows, without widgets; the ZIV window shows Panel[] in its status bar and its
// cancel button when CancelButtonVisible.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LinkHost;
class LinkPort;
class LinkProgress;
class LinkTexts;
class LinkCountdown;
class TAdsTable;
class Ttda;
enum class DeviceKind;

// One customer of the list.
struct SendListEntry
{
    QString id;
    QString name1;
    QString plant;
    bool operator==(const SendListEntry &) const = default;
};

// The records of Sendeliste.adt in the table's order.
QList<SendListEntry> ReadSendList(TAdsTable &list);

// A value as the instrument gets it: ";" (the TDA field separator) becomes ",", CR,
// LF and NUL become blanks.
QString InstrumentValue(const QString &value);
// The TDA line of a customer: ID;Name1;Anlagennummer.
QString TdaCustomerLine(const SendListEntry &entry);
// Customer numbers of entries with characters that code page 1252 cannot hold
// (they go out as "?").
QStringList EntriesWithLostCharacters(const QList<SendListEntry> &list);

class ZivSender
{
public:
    enum { Idle = 0, Preparing = 1, Sending = 2, Done = 3, Cancelled = 5, Failed = 6 };

    ZivSender(LinkPort &port, LinkHost &host, LinkProgress &progress, const LinkTexts *texts = nullptr);
    ~ZivSender();

    quint32 ComPort = 1;
    // The window that explains the two data protocols (shown when the port fails).
    std::function<void()> ShowProtocolInfo;

    int State = Idle;
    int LastState = Idle; // the state the last sending ended in
    bool CancelFlag = false;
    QString Panel[3];
    bool CancelButtonVisible = false;
    // Called whenever a panel, the state or the cancel button changed (the window
    // shows them while the sending runs).
    std::function<void()> Changed;

    // One sending of the whole list: start lines 6 and 8, per customer the lines
    // 21, 26, 25, 24, and the end line 7. The port is closed at every exit.
    void ZivSend(const QList<SendListEntry> &list);
    // One line and its acknowledgement (three attempts); nothing while failed.
    bool ZivSendLine(int number, QChar letter, const QString &value);
    // Waits for one byte of answer; the time running out or the cancel flag fail it.
    void WaitForData(int seconds);
    void OpenZivPort();
    // The window's "ABBRUCH": stops a sending at its next step.
    void Cancel() { CancelFlag = true; }

    bool Running() const { return m_running; }

private:
    QString text(int table, int index) const;
    QString elapsed(double start) const;
    void setPanel(int index, const QString &text);

    LinkPort &m_port;
    LinkHost &m_host;
    LinkProgress &m_progress;
    const LinkTexts *m_texts;
    std::unique_ptr<LinkCountdown> m_countdown;
    bool m_running = false;
};

// The TDA send window's sending. Returns true when the instrument took the lines.
// A firmware below "1.3", the device kind Old and an empty list give their message
// and send nothing; a failed transfer gives TdaErrorText. The messages go to the driver's host.
bool TdaSendList(Ttda &tda, DeviceKind kind, bool maxBaud, const QList<SendListEntry> &list,
                 const LinkTexts *texts = nullptr);
