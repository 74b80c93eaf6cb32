#pragma once
// The TDA receive: fetch the instrument's memory through the driver, keep the raw
// lines in empfang.dat and stage one record per measurement in MessInfoTMP.adt.
// The logic of the TDA receive form, without widgets.
#include <QString>
#include <QStringList>

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <functional>
#include <memory>

class LinkHost;
class LinkTexts;
class TAdsConnection;
class Ttda;

enum class DeviceKind { Old, New, Automatic };

class TdaReceiver
{
public:
    TdaReceiver(Ttda &tda, LinkHost &host, TAdsConnection &connection, const LinkTexts *texts = nullptr);
    ~TdaReceiver();

    DeviceKind Kind = DeviceKind::Automatic;
    bool MaxBaud = false;
    QString LanguageName;
    QString ProgramDir;
    std::function<void()> ShowProtocolInfo;
    // Yes, No or Cancel (ModalResult) with the caption "Question"; by default the
    // host's Yes/No question, whose No counts as No.
    std::function<int(const QString &text)> AskYesNoCancel;

    // Records of the last staging that were skipped because a field did not convert.
    int SkippedRecords = 0;

    // The receive button: asks before old staged records are emptied, then receives.
    void BTEmpfangClick();
    // One receive run; true when records were fetched and staged.
    bool TdaReceive();
    // Stages the raw lines (the memory figures first, without the " Empfangen" line).
    void StageLines(const QStringList &lines);

    bool Running() const { return m_running; }
    TAdsTable &Staging();

private:
    QString kurz(int index) const;

    Ttda &m_tda;
    LinkHost &m_host;
    TAdsConnection &m_connection;
    const LinkTexts *m_texts;
    TAdsTable m_staging;
    bool m_running = false;
};
