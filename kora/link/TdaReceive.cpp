/*
 * Runs one receive: a version check via R002, ReadData into the driver's Lines, saving those lines
 * plus a time stamp to empfang.dat, then StageLines, which turns each measurement line into one
 * row of the staging table inside a single transaction. A customer line (kind 1) sets the ID and
 * name used by all following measurement rows, so line order matters. m_running refuses a second
 * run while the first one pumps events.
 */
#include "kora/link/TdaReceive.h"

#include "kora/link/LinkHost.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/Staging.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaRecords.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/RegionalFormats.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTdaReceive, "hs.link.tdareceive")

TdaReceiver::TdaReceiver(Ttda &tda, LinkHost &host, TAdsConnection &connection, const LinkTexts *texts)
    : m_tda(tda), m_host(host), m_connection(connection), m_texts(texts)
{
}

TdaReceiver::~TdaReceiver() = default;

QString TdaReceiver::kurz(int index) const
{
    return LinkTextOf(m_texts, MsgTable::Kurzform, index);
}

TAdsTable &TdaReceiver::Staging()
{
    // Staging::Open opens only a closed table, so this is safe to call on each access.
    Staging::Open(m_staging, m_connection, QStringLiteral("ID;ZEIT"));
    return m_staging;
}

void TdaReceiver::BTEmpfangClick()
{
    if (m_running)
        return;
    if (Staging().RecordCount() > 0) {
        const QString question = OldReceiveDataQuestion(LanguageName);
        // Yes empties the staged records, No keeps them so new rows are added, and Cancel or any
        // other answer stops before receiving.
        const int answer = AskYesNoCancel ? AskYesNoCancel(question)
                                          : (m_host.ask(question) ? ModalResult::Yes : ModalResult::No);
        if (answer == ModalResult::Yes)
            Staging::Empty(Staging());
        else if (answer != ModalResult::No)
            return;
    }
    TdaReceive();
}

bool TdaReceiver::TdaReceive()
{
    if (m_running)
        return false;
    m_running = true;
    // Done clears m_running on every return and also when an exception leaves the method.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_running};

    SkippedRecords = 0;
    const QString version = m_tda.Command(QLatin1Char('R'), 2).left(3);
    // String comparison of the first three characters: "1.2" is refused, and so is an empty reply
    // from a failed command; with DeviceKind::Old the refusal is silent.
    if (version < QLatin1String("1.3")) {
        if (Kind == DeviceKind::Automatic) {
            if (ShowProtocolInfo)
                ShowProtocolInfo();
        } else if (Kind == DeviceKind::New) {
            m_host.show(LinkMessage::information(LinkTextOf(m_texts, MsgTable::Holder1, LinkText::FalscheGeraeteauswahl)));
        }
        return false;
    }
    if (MaxBaud)
        m_tda.HighSpeed = true;
    m_tda.Lines.clear();
    const RegionalFormats &rf = RegionalFormats::instance();
    if (m_tda.ReadData()) {
        // The time stamp line is appended only after a successful read; a failed save is shown but
        // does not stop the staging.
        m_tda.Lines.append(rf.formatTime(m_host.now()) + QStringLiteral(" Empfangen"));
        if (Result<> r = SaveTransferFile(ProgramDir, QStringLiteral("empfang.dat"), m_tda.Lines); !r)
            m_host.show(LinkMessage::error(r.error()));
    }
    if (m_tda.LinkError) {
        m_host.show(LinkMessage::information(TdaReceiveErrorText(rf.formatTime(m_host.now()), m_tda.LinkError)));
        return false;
    }
    // ReadData succeeded here, so the last line is the time stamp appended above and is cut off
    // before staging.
    StageLines(m_tda.Lines.mid(0, m_tda.Lines.size() - 1));
    if (SkippedRecords > 0)
        m_host.show(LinkMessage::information(SkippedRecordsText(SkippedRecords)));
    return true;
}

void TdaReceiver::StageLines(const QStringList &lines)
{
    SkippedRecords = 0;
    TAdsTable &t = Staging();
    // Read-only lookup of the customer's Name1 by ID; an unknown ID gives an empty name.
    TAdsTable customers;
    customers.SetConnection(&m_connection);
    customers.SetTableName(QStringLiteral("Kunden"));
    customers.SetIndexName(QStringLiteral("ID"));
    customers.SetReadOnly(true);
    customers.Open();

    const TdaValueContext check; // conversions only, no error texts
    QString customer;
    QString customerName;
    t.BeginTransaction();
    try {
        // The first line holds the memory figures: skipped by its place, whatever it holds.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            qsizetype pos = 0;
            const QString kindField = NextField(line, pos);
            try {
                // A kind that is not a plain integer throws, so such a line is skipped and counted
                // like a record whose fields do not convert.
                const int kind = StrictInt(kindField);
                if (kind == 1) {
                    customer = NextField(line, pos);
                    customerName = customers.FindKey({customer}) ? customers.FieldByName(QStringLiteral("Name1"))->AsString()
                                                                 : QString();
                    continue;
                }
                // Kinds outside 2 to 12 are ignored without being counted as skipped.
                if (kind < 2 || kind > 12)
                    continue;
                const QString date = NextField(line, pos);
                int fuel = 0;
                if (TdaHasFuel(kind))
                    fuel = StrictInt(NextField(line, pos));
                // The returned rows are discarded; the call only makes a record throw before any
                // row is appended.
                TdaValueRows(kind, line, check); // a field that will not convert skips the record
                t.Append();
                t.FieldByName(QStringLiteral("ID"))->SetAsString(customer);
                t.FieldByName(QStringLiteral("Typ"))->SetAsInteger(kind);
                t.FieldByName(QStringLiteral("Name1"))->SetAsString(customerName);
                t.FieldByName(QStringLiteral("Typbez"))->SetAsString(kurz(TdaTypeNameEntry(kind)));
                t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(TdaTextToDateTime(TdaDateText(date)));
                if (TdaHasFuel(kind))
                    t.FieldByName(QStringLiteral("Brennstoffnr"))->SetAsInteger(fuel);
                // The whole raw line is stored, prefixed with a CR.
                t.FieldByName(QStringLiteral("Messdaten"))->SetAsString(QStringLiteral("\r") + line);
                t.Post();
            } catch (const EConvertError &e) {
                ++SkippedRecords;
                qCWarning(lcTdaReceive).noquote() << "record skipped:" << line << "-" << e.message();
            }
        }
        t.Commit();
    } catch (...) {
        // Any other exception cancels a pending append, undoes every row of this staging and is
        // passed on.
        if (t.State() != TDataSetState::Browse)
            t.Cancel();
        t.Rollback();
        throw;
    }
}
