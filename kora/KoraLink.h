#pragma once
// The program's instrument link: the one port, the TDA driver on the event loop,
// the message tables and the progress window as the link sees them, and the TDA
// log window. It is the main window's TInstrumentLink; the transfer windows take
// the driver, the port and the adapters from it.
#include "kora/InstrumentLink.h"
#include "kora/TdaForm.h"
#include "kora/link/LinkHost.h"
#include "kora/link/LinkProgress.h"
#include "kora/link/LinkTexts.h"

#include "kora/core/Settings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LinkPort;
class TFormMInfo;
class Ttda;

// Entries of the four message tables of the main window (language files apply).
class TMessageTableTexts : public LinkTexts
{
public:
    QString text(MsgTable table, int index) const override;
};

// The progress window TFormMInfo. A cancel asked for by closing a transfer window
// holds until that transfer ends, also across the window's restarts.
class TMInfoProgress : public LinkProgress
{
public:
    explicit TMInfoProgress(TFormMInfo &window) : m_window(window) {}
    TFormMInfo &Window() const { return m_window; }

    void Start(const QString &title, bool withCancel) override;
    void ShowText(const QString &text) override;
    void SetMaximum(int value) override;
    void SetPosition(int value) override;
    bool Cancelled() const override;
    void Close() override;

    void RequestCancel();
    void ClearCancelRequest() { m_cancelRequested = false; }

private:
    TFormMInfo &m_window;
    bool m_cancelRequested = false;
};

class TKoraLink : public QObject, public TInstrumentLink
{
    Q_OBJECT
public:
    // COM numbers become devices through the port map of Kora.INI, read at each
    // opening. `progressWindow` shows the transfers and `settings` name the port;
    // both outlive the link.
    TKoraLink(TFormMInfo &progressWindow, TKoraSettings &settings, QObject *parent = nullptr);
    // A test port (a scripted peer) in place of the devices.
    TKoraLink(TFormMInfo &progressWindow, TKoraSettings &settings, std::unique_ptr<LinkPort> port, std::unique_ptr<LinkHost> host,
              QObject *parent = nullptr);
    ~TKoraLink() override;

    Ttda &Tda() { return *m_tda; }
    LinkPort &Port() { return *m_port; }
    LinkHost &Host() { return *m_host; }
    TMInfoProgress &Progress() { return m_progress; }
    // The program's settings, also for the windows that use the link.
    TKoraSettings &Settings() { return m_settings; }
    const LinkTexts &Texts() const { return m_texts; }

    // Puts the settings in force that the driver reads at its next opening (port).
    void ApplySettings();

    // A transfer of a window: Busy() from construction to destruction, and the
    // idle close of the port waits (boxes between driver calls).
    class Run
    {
    public:
        explicit Run(TKoraLink &link);
        ~Run();
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        class Boxes;
        TKoraLink &m_link;
        std::unique_ptr<Boxes> m_boxes;
    };

    // TInstrumentLink
    QString EnterServiceAndGetVersion() override;
    QString QueryFirmwareVersion() override;
    void EnterService() override;
    QString Command(QChar letter, int number, const QString &data) override;
    bool ReadReply() override;
    void EndSession() override;
    int LinkError() const override;
    bool PortOpened() const override;
    void ClearLines() override;
    void DrainInput() override;
    void ShowLog() override;
    bool Busy() const override;
    void ServiceOperation(bool running) override;

    TFormTda *LogWindow() const { return m_log; }

signals:
    // Busy() may have changed.
    void busyChanged();

private:
    void init();
    class Call;

    std::unique_ptr<LinkHost> m_host;
    std::unique_ptr<LinkPort> m_port;
    TMessageTableTexts m_texts;
    TMInfoProgress m_progress;
    TKoraSettings &m_settings;
    std::unique_ptr<Ttda> m_tda;
    QPointer<TFormTda> m_log;
    int m_runs = 0;
};

// What the link reports, as a box: an error box or an information box.
void ShowLinkMessage(const LinkMessage &message);
