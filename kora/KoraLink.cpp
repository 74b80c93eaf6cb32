#include "kora/KoraLink.h"

#include "kora/core/Global.h"
#include "kora/MInfo.h"
#include "kora/core/MessageTables.h"
#include "kora/core/Settings.h"
#include "kora/TdaForm.h"
#include "kora/link/LinkPort.h"
#include "kora/link/Tda.h"
#include "platform/MessageService.h"
#include "platform/serial/PortMap.h"

QString TMessageTableTexts::text(MsgTable table, int index) const
{
    switch (table) {
    case MsgTable::Lang: return StrHolderLang(index);
    case MsgTable::Msgdlg: return StrHolderMsgdlg(index);
    case MsgTable::Holder1: return StrHolder1(index);
    case MsgTable::Kurzform: return StrHoldKurzform(index);
    }
    return QString();
}

void TMInfoProgress::Start(const QString &title, bool withCancel) { m_window.Start(title, withCancel); }
void TMInfoProgress::ShowText(const QString &text) { m_window.ShowText(text); }
void TMInfoProgress::SetMaximum(int value) { m_window.SetMaximum(value); }
void TMInfoProgress::SetPosition(int value) { m_window.SetPosition(value); }
bool TMInfoProgress::Cancelled() const { return m_cancelRequested || m_window.Cancelled; }
void TMInfoProgress::Close() { m_window.close(); }

void TMInfoProgress::RequestCancel()
{
    m_cancelRequested = true;
    m_window.close();
}

// The boxes of a run (questions, messages) go through this service for its length.
// A box waits as long as the user likes, so the driver's idle close goes on
// meanwhile; the next command opens the port again and wakes the instrument.
class TKoraLink::Run::Boxes : public MessageService
{
public:
    explicit Boxes(Ttda &tda) : m_tda(tda), m_inner(&MessageService::instance())
    {
        m_previous = MessageService::install(this);
    }
    ~Boxes() override { MessageService::install(m_previous); }

    bool askYesNo(const QString &text) override
    {
        Waiting w(m_tda);
        return m_inner->askYesNo(text);
    }
    bool askYesNoDefaultNo(const QString &text) override
    {
        Waiting w(m_tda);
        return m_inner->askYesNoDefaultNo(text);
    }
    int askYesNoCancel(const QString &caption, const QString &text) override
    {
        Waiting w(m_tda);
        return m_inner->askYesNoCancel(caption, text);
    }
    void showError(const QString &text) override
    {
        Waiting w(m_tda);
        m_inner->showError(text);
    }
    int showInfo(const QString &text) override
    {
        Waiting w(m_tda);
        return m_inner->showInfo(text);
    }

private:
    struct Waiting
    {
        explicit Waiting(Ttda &t) : tda(t) { ++tda.BoxesOpen; }
        ~Waiting() { --tda.BoxesOpen; }
        Ttda &tda;
    };

    Ttda &m_tda;
    MessageService *m_inner;
    MessageService *m_previous = nullptr;
};

TKoraLink::Run::Run(TKoraLink &link) : m_link(link), m_boxes(std::make_unique<Boxes>(*link.m_tda))
{
    ++m_link.m_tda->IdleHold;
    if (++m_link.m_runs == 1)
        emit m_link.busyChanged();
}

TKoraLink::Run::~Run()
{
    --m_link.m_tda->IdleHold;
    if (--m_link.m_runs == 0)
        emit m_link.busyChanged();
}

TKoraLink::TKoraLink(TFormMInfo &progressWindow, TKoraSettings &settings, QObject *parent)
    : TKoraLink(progressWindow, settings, nullptr, nullptr, parent)
{
}

TKoraLink::TKoraLink(TFormMInfo &progressWindow, TKoraSettings &settings, std::unique_ptr<LinkPort> port, std::unique_ptr<LinkHost> host,
                     QObject *parent)
    : QObject(parent), m_host(host ? std::move(host) : std::make_unique<EventLoopLinkHost>()), m_progress(progressWindow), m_settings(settings)
{
    // The port map is read at every opening, so an edited [Ports] entry counts at once.
    auto resolver = [](quint32 n) { return PortMap(SettingsFileName()).DevicePath(int(n)); };
    m_port = port ? std::move(port) : std::make_unique<LinkPort>(nullptr, resolver);
    // The link's messages and questions become boxes here; during a run they pass
    // the run's box service, so the idle close goes on while they wait.
    m_host->ShowMessage = ShowLinkMessage;
    m_host->AskQuestion = [](const QString &question) { return MessageService::instance().askYesNo(question); };
    m_tda = std::make_unique<Ttda>(*m_port, *m_host, m_progress);
    m_tda->ComPort = quint32(m_settings.ComPort);
}

TKoraLink::~TKoraLink()
{
    delete m_log;
    m_tda.reset();
}

void ShowLinkMessage(const LinkMessage &message)
{
    if (message.kind == LinkMessage::Kind::Error)
        MessageService::instance().showError(message.text);
    else
        MessageService::instance().showInfo(message.text);
}

void TKoraLink::ApplySettings()
{
    m_tda->ComPort = quint32(m_settings.ComPort);
}

QString TKoraLink::EnterServiceAndGetVersion()
{
    Run run(*this);
    ApplySettings();
    return m_tda->EnterServiceAndGetVersion();
}

QString TKoraLink::QueryFirmwareVersion()
{
    Run run(*this);
    ApplySettings();
    return m_tda->QueryFirmwareVersion();
}

void TKoraLink::EnterService()
{
    Run run(*this);
    ApplySettings();
    m_tda->EnterService();
}

QString TKoraLink::Command(QChar letter, int number, const QString &data)
{
    Run run(*this);
    ApplySettings();
    return m_tda->Command(letter, number, data);
}

bool TKoraLink::ReadReply()
{
    Run run(*this);
    return m_tda->ReadReply();
}

void TKoraLink::EndSession()
{
    Run run(*this);
    ApplySettings();
    m_tda->EndSession();
}

int TKoraLink::LinkError() const { return m_tda->LinkError; }

// Only a port that could be opened gets the end of the session: an instrument that
// was never reached is not tried once more at the exit.
bool TKoraLink::PortOpened() const { return m_port->serial().Openings > 0; }

void TKoraLink::ClearLines() { m_tda->Lines.clear(); }

void TKoraLink::DrainInput()
{
    Run run(*this);
    m_tda->DrainInput();
}

void TKoraLink::ShowLog()
{
    if (!m_log)
        m_log = new TFormTda(*m_tda);
    if (m_log->isMinimized())
        m_log->showNormal();
    m_log->show();
    m_log->raise();
}

void TKoraLink::ServiceOperation(bool running)
{
    m_tda->ServiceOperations += running ? 1 : -1;
}

bool TKoraLink::Busy() const
{
    return m_runs > 0 || m_tda->Busy() || m_port->holder();
}
