#pragma once
// The about box and the information window on the two data protocols.
#include <QDialog>
#include <QWidget>

class QLabel;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *DataFolder;

protected:
    void showEvent(QShowEvent *event) override;
};

// The version text of the about box.
inline constexpr const char *kAboutVersion = "1.1,024";

class TFormHelpInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TFormHelpInfo(QWidget *parent = nullptr);
    QLabel *Label1;

protected:
    void showEvent(QShowEvent *event) override;
};

// Shown modally; created once (its data folder is that of the connection then).
void ShowAboutBox(const QString &dataFolder);
// Shown without waiting; created once, restored when minimised.
void ShowProtocolInfo();
TFormHelpInfo *ProtocolInfoWindow();
