/*
 * A settings dialog that writes each choice straight into the shared TKoraSettings: the clicked
 * port, the device kind and the max-baud box. Closing or finishing the dialog writes the settings
 * to the INI file once per showing. The port items come from the usable ports of the port map, and
 * each carries its port number as data. Preset selects the stored kind and port. showEvent
 * translates the form and re-syncs the kind and the check box from the settings.
 */
#include "kora/Konfig.h"

#include "kora/core/Global.h"
#include "kora/Lang.h"
#include "kora/RadioGroup.h"
#include "kora/core/Settings.h"
#include "platform/serial/PortMap.h"
#include "shared/Tools.h"

#include <QCheckBox>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

// The category enables info and above by default, so the port-listing debug lines appear only when
// it is switched on.
Q_LOGGING_CATEGORY(lcKonfig, "hs.kora.konfig", QtInfoMsg)

TFormKonfig::TFormKonfig(TKoraSettings &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    MarkForm(this, QStringLiteral("FormKonfig"));
    setWindowTitle(QStringLiteral("Konfiguration "));
    // A fixed-size dialog with only a close button, which matches the SetFixedSize layout below.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    RadioGrpCom = new TRadioGroup(QStringLiteral("RadioGrpCom"), QStringLiteral("Konfig Comport"), this);
    // The port items are made from the machine's ports: no language file names them.
    RadioGrpCom->setProperty(kGeneratedItemsProperty, true);
    RadioGrp1 = new TRadioGroup(QStringLiteral("RadioGrp1"), QStringLiteral("Geräte Vorauswahl"), this);
    RadioGrp1->SetItems({QStringLiteral("ZIV 93"), QStringLiteral("TDA "), QStringLiteral("automatisch")});
    RadioGrp1->setToolTip(QStringLiteral("ZIV 93: ältere Messgeräte und, zur Kompatibilität, die neueren.\n"
                                         "TDA: die neueren Messgeräte ab Version 1.3.\n"
                                         "automatisch: das Programm fragt das angeschlossene, eingeschaltete "
                                         "Messgerät nach seiner Version."));
    CheckBox1 = new QCheckBox(QStringLiteral("MaxBaudrate"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RadioGrpCom);
    layout->addWidget(RadioGrp1);
    layout->addWidget(CheckBox1);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const PortMap ports(SettingsFileName());
    for (int n : ports.UsablePorts()) {
        qCDebug(lcKonfig, "Com%d = %s", n, qUtf8Printable(ports.DevicePath(n)));
        // The port number is stored as item data, so clicks and Preset map between items and
        // numbers without parsing "ComN".
        RadioGrpCom->AddItem(QStringLiteral("Com%1").arg(n), n);
    }
    // The settings are read after the items exist, into the same object the clicks change.
    ReadKonfigIni(m_settings);

    connect(RadioGrpCom, &TRadioGroup::ItemClicked, this, &TFormKonfig::RadioGrpComClick);
    connect(RadioGrp1, &TRadioGroup::ItemClicked, this, &TFormKonfig::RadioGrp1Click);
    // setChecked in showEvent also fires this; it writes back the value just read.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { m_settings.maxBaud = on; });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormKonfig::Preset()
{
    const int kind = DeviceKindItem(m_settings);
    if (kind >= 0)
        RadioGrp1->SetItemIndex(kind);
    // A stored port that is not listed stays in force with no item selected.
    const int stored = m_settings.ComPort;
    // For example, with ports 1 and 3 listed and port 7 stored, no item is selected, and ComPort
    // stays 7.
    RadioGrpCom->SetItemIndex(RadioGrpCom->IndexOfData(stored));
}

void TFormKonfig::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    // The flag is reset so that each showing writes the INI once when it ends.
    m_saved = false;
    const int kind = DeviceKindItem(m_settings);
    if (kind >= 0)
        RadioGrp1->SetItemIndex(kind);
    CheckBox1->setChecked(m_settings.maxBaud);
    QDialog::showEvent(event);
}

void TFormKonfig::RadioGrpComClick(int item)
{
    const QVariant port = RadioGrpCom->ItemData(item);
    // An item without data leaves the port unchanged.
    if (port.isValid())
        m_settings.ComPort = port.toInt();
}

void TFormKonfig::RadioGrp1Click(int item) { SelectDeviceKind(m_settings, item); }

void TFormKonfig::save()
{
    // Closing by the window button can reach both closeEvent and done, and this flag makes the
    // file be written only once.
    if (m_saved)
        return;
    m_saved = true;
    const Result<> r = SaveIniKonfig(m_settings);
    if (!r)
        ShowError(r.error());
}

void TFormKonfig::closeEvent(QCloseEvent *event)
{
    save();
    QDialog::closeEvent(event);
}

void TFormKonfig::done(int result)
{
    // Saving before QDialog::done means OK, reject and the Escape key all write the settings.
    save();
    QDialog::done(result);
}
