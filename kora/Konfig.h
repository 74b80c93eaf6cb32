#pragma once
// "Konfiguration ": the instrument's serial port, the device kind and the high speed.
#include <QDialog>

class QCheckBox;
class QPushButton;
class TRadioGroup;
struct TKoraSettings;

class TFormKonfig : public QDialog
{
    Q_OBJECT
public:
    // Lists the usable ports of the port map of `Kora.INI` and reads the settings.
    TFormKonfig(TKoraSettings &settings, QWidget *parent = nullptr);

    TRadioGroup *RadioGrpCom;
    TRadioGroup *RadioGrp1;
    QCheckBox *CheckBox1;
    QPushButton *Button1;

    // The main window's preset: device kind of the first set flag, then the stored port.
    void Preset();
    void RadioGrpComClick(int item);
    void RadioGrp1Click(int item);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void save();
    TKoraSettings &m_settings;
    bool m_saved = false;
};
