#pragma once
// The receiving side of the ZIV line protocol and the staging of its records: the
// logic of the ZIV receive form, without widgets. The form shows Panel[] in its
// status bar and the cancel button when CancelButtonVisible.
#include <QHash>
#include <QSet>
#include <QString>

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <functional>
#include <memory>

class LinkHost;
class LinkPort;
class LinkProgress;
class LinkTexts;
class LinkCountdown;
class TAdsConnection;
class TransferFile;

class ZivReceiver
{
public:
    ZivReceiver(LinkPort &port, LinkHost &host, LinkProgress &progress, TAdsConnection &connection,
                const LinkTexts *texts = nullptr);
    ~ZivReceiver();

    quint32 ComPort = 1;
    QString ProgramDir;
    // The window that explains the two data protocols (shown when the port fails).
    std::function<void()> ShowProtocolInfo;

    int State = 0;          // 0 idle, 2 receiving, 3 done, 6 failed
    int LastState = 0;      // the state a run ended in
    bool CancelFlag = false;
    QString Panel[3];
    bool CancelButtonVisible = false;
    // Called whenever Panel[] or CancelButtonVisible changed during a run.
    std::function<void()> PanelsChanged;

    // The receive button: asks before old staged records are emptied, then receives.
    void BTEmpfangClick();
    // One receive run.
    void ZivReceive();
    void OpenZivPort();
    void WaitForData(int seconds);
    // A line with its acknowledgement; false (number 0, empty value) when it failed.
    bool ZivReadLine(int seconds, int &number, QChar &letter, QString &value);
    void ZivHandleLine(int number, QChar letter, const QString &value);
    void ZivFlushRecord();
    void ClearStaging();
    // The cancel button: stops a run, closes the port, empties the staging table
    // after asking when it holds records.
    void SBtCancelClick();
    // Closing the window: a running receive is cancelled; true when the window may
    // close now, false when it closes once the run has ended (see CloseRequested).
    bool RequestClose();
    bool CloseRequested() const { return m_closeRequested; }

    bool Running() const { return m_running; }
    TAdsTable &Staging();

private:
    QString text(int table, int index) const;
    void clearCollected();
    QString counted(int number) const;
    void endRun(double startTime, bool haveStart);

    LinkPort &m_port;
    LinkHost &m_host;
    LinkProgress &m_progress;
    TAdsConnection &m_connection;
    const LinkTexts *m_texts;
    std::unique_ptr<LinkCountdown> m_countdown;
    TAdsTable m_staging;
    std::unique_ptr<TransferFile> m_diagnose;
    std::unique_ptr<TransferFile> m_komment;
    bool m_running = false;
    bool m_closeRequested = false;

    // The record being collected.
    QHash<int, QString> m_values;
    QSet<int> m_invalid;
    int m_fuel = 0;
    bool m_oil = false;
    double m_time = 0;
    double m_stamp = 0;
    int m_recordCounter = 0;
};
