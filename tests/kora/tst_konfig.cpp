// The port map and the configuration dialog.
#include "kora/Konfig.h"
#include "kora/Lang.h"
#include "kora/RadioGroup.h"
#include "kora/core/Settings.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/serial/PortMap.h"

#include "ProgramDir.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Opens a pseudo-terminal pair on construction and keeps the slave's path in `name`, which stays
// empty when openpty fails; the destructor closes both ends, so a port mapped to `name` is a real
// terminal only while the object lives.
struct Pty
{
    int master = -1;
    int slave = -1;
    QString name;
    Pty()
    {
        // openpty writes the slave's path into this buffer; zero-filling it keeps the string
        // terminated.
        char buf[256] = {};
        if (::openpty(&master, &slave, buf, nullptr, nullptr) == 0)
            name = QString::fromLocal8Bit(buf);
    }
    ~Pty()
    {
        ::close(slave);
        ::close(master);
    }
};

} // namespace

// Checks PortMap and the configuration dialog against a Kora.INI written into the test program
// folder before each case.
class TestKonfig : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    // Replaced with a fresh object in init and registered as Language().Settings, so the dialog
    // and the INI functions of each test work on the same clean settings.
    TKoraSettings m_settings;
    QString ini() const { return m_dir.filePath("Kora.INI"); }
    void writeIni(const QByteArray &text) { writeBytes(ini(), text); }

    // The listed port numbers of the machine's own devices that `ports` leaves alone.
    static QList<int> machinePorts(const QList<int> &overridden)
    {
        QList<int> out;
        // A PortMap built without an INI gives the machine's own usable ports; numbers named in
        // the [Ports] entries are dropped because those entries decide them.
        const PortMap defaults;
        for (int n : defaults.UsablePorts())
            if (!overridden.contains(n))
                out << n;
        return out;
    }

private slots:
    void initTestCase() { m_dir.setUp(); }

    void init()
    {
        // Each test starts from reset program state and default settings, so one test's INI or
        // choices cannot leak into the next.
        TestProgramDir::resetState();
        m_settings = TKoraSettings();
        Language().Settings = &m_settings;
    }

    // The rows pin the edges of the default numbering: COM1 and COM32 give ttyS0 and ttyS31, COM33
    // starts ttyUSB0, COM65 starts ttyACM0, and COM97 and COM0 give no device.
    void defaultDevices_data()
    {
        QTest::addColumn<int>("com");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1") << 1 << "/dev/ttyS0";
        QTest::newRow("COM32") << 32 << "/dev/ttyS31";
        QTest::newRow("COM33") << 33 << "/dev/ttyUSB0";
        QTest::newRow("COM65") << 65 << "/dev/ttyACM0";
        QTest::newRow("COM97") << 97 << "";
        QTest::newRow("COM0") << 0 << "";
    }
    void defaultDevices()
    {
        QFETCH(int, com);
        QFETCH(QString, device);
        QCOMPARE(PortMap::DefaultDevicePath(com), device);
    }

    void portsSectionMapsAndPortsInUseAreLeftOut()
    {
        Pty a, b;
        QVERIFY(!a.name.isEmpty() && !b.name.isEmpty());
        // The entries mix a lower-case key, a number past 99, a device that is no terminal, and an
        // empty value that blanks a port.
        writeIni("[Ports]\r\ncom5=" + a.name.toLocal8Bit() + "\r\nCOM99=" + b.name.toLocal8Bit()
                 + "\r\nCOM100=/dev/null\r\nCOM7=/dev/null\r\nCOM2=\r\n");
        const PortMap map(ini());
        QCOMPARE(map.DevicePath(5), a.name);
        QCOMPARE(map.DevicePath(100), QString());
        QCOMPARE(map.DevicePath(2), QString());
        QVERIFY(map.IsFree(5));
        QVERIFY(map.Exists(7));
        QVERIFY(!map.IsFree(7)); // a character device, but no terminal
        QVERIFY(!map.Exists(2));
        // Another program holds port 99.
        const int held = ::open(b.name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        QVERIFY(!map.IsFree(99));
        // Port 99 is held, port 7 is no terminal and port 2 is blanked, so only port 5 of the
        // mapped ones joins the machine's ports; the list is sorted because UsablePorts is
        // compared in ascending order.
        QList<int> expected = machinePorts({2, 5, 7, 99});
        expected << 5;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(map.UsablePorts(), expected);
        ::close(held);
        // Once the lock is released, port 99 is free again, so IsFree looks at the port on each
        // call.
        QVERIFY(map.IsFree(99));
    }

    // Port 2 is blanked in the INI and so has no button to select; port 15 checks a two-digit
    // caption.
    void storedPortIsPreselected_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::newRow("listed") << 3 << "Com3";
        QTest::newRow("not listed") << 2 << "";
        QTest::newRow("two digits") << 15 << "Com15";
    }
    void storedPortIsPreselected()
    {
        QFETCH(int, stored);
        QFETCH(QString, selected);
        Pty p1, p3, p15;
        writeIni("[Main]\r\nComport=" + QByteArray::number(stored) + "\r\n[Ports]\r\nCOM1=" + p1.name.toLocal8Bit()
                 + "\r\nCOM2=\r\nCOM3=" + p3.name.toLocal8Bit() + "\r\nCOM15=" + p15.name.toLocal8Bit() + "\r\n");
        TFormKonfig konfig(m_settings);
        QStringList items;
        // Only the mapped numbers are compared, since the machine's own ports also appear in the
        // group.
        for (int i = 0; i < konfig.RadioGrpCom->Count(); ++i)
            if (QList<int>{1, 3, 15}.contains(konfig.RadioGrpCom->ItemData(i).toInt()))
                items << konfig.RadioGrpCom->ItemText(i);
        QCOMPARE(items, (QStringList{"Com1", "Com3", "Com15"}));
        // Building the dialog already leaves ComPort at the INI's value.
        QCOMPARE(m_settings.ComPort, stored);
        ReadMainIni(m_settings);
        konfig.Preset();
        const int index = konfig.RadioGrpCom->ItemIndex();
        QCOMPARE(index < 0 ? QString() : konfig.RadioGrpCom->ItemText(index), selected);
        // Preset leaves ComPort alone even when the stored port has no button.
        QCOMPARE(m_settings.ComPort, stored);
        // The user's choice of another port takes effect at once.
        const int other = konfig.RadioGrpCom->IndexOfData(1);
        konfig.RadioGrpCom->Button(other)->click();
        QCOMPARE(m_settings.ComPort, 1);
    }

    void closingWritesTheChoices()
    {
        writeIni("[Main]\r\nolddevice=1\r\nautomatic=1\r\nComport=4\r\n");
        TFormKonfig konfig(m_settings);
        ReadMainIni(m_settings);
        konfig.Preset();
        konfig.show();
        // ReadMainIni lets olddevice win over automatic, so the first button is checked.
        QCOMPARE(konfig.RadioGrp1->ItemIndex(), 0);
        konfig.RadioGrp1->Button(1)->click(); // "TDA "
        QVERIFY(!m_settings.olddevice && m_settings.newdevice && !m_settings.automatic);
        // This box is written back as checksum=1.
        konfig.CheckBox1->setChecked(true);
        // Closing the dialog writes the settings; the checks read them back through a separate
        // IniFile.
        konfig.close();
        const IniFile file(ini());
        QCOMPARE(file.readString("Main", "olddevice"), QStringLiteral("0"));
        QCOMPARE(file.readString("Main", "newdevice"), QStringLiteral("1"));
        QCOMPARE(file.readString("Main", "automatic"), QStringLiteral("0"));
        QCOMPARE(file.readString("Main", "checksum"), QStringLiteral("1"));
        QCOMPARE(file.readString("Main", "maxBaud"), QStringLiteral("1"));
        QCOMPARE(file.readString("Main", "comport"), QStringLiteral("4"));
    }
};

QTEST_MAIN(TestKonfig)
#include "tst_konfig.moc"
