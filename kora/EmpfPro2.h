#pragma once
// "Empfang NT": the TDA receive window. It reads the instrument's whole memory
// through the driver and stages one record per measurement (TdaReceiver); after the
// take-over of all records it closes itself.
#include "kora/Empfang.h"

class TdaReceiver;

class TFormEmpfangPro2 : public TFormEmpfang
{
    Q_OBJECT
public:
    TFormEmpfangPro2(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions,
                     QWidget *parent = nullptr);
    ~TFormEmpfangPro2() override;

    TdaReceiver &Receiver() { return *m_rx; }

protected:
    void receive() override;
    bool running() const override;
    void cancelRun() override;
    TAdsTable &staging() override;
    TReceivedRecords records() override;
    void afterTakeOver() override;

private:
    void applySettings();

    std::unique_ptr<TdaReceiver> m_rx;
};
