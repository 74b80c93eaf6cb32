#pragma once
// "Senden NT": the send list sent through the TDA driver, one line per customer.
#include "kora/SendList.h"

class TFormSendenPro2 : public TFormSenden
{
    Q_OBJECT
public:
    TFormSendenPro2(TAdsConnection *connection, TCustomerState &state, const TSendLinkParts &link,
                    QWidget *parent = nullptr);

    bool IsTda() const override { return true; }
    void SBtSendenClick() override;

protected:
    QStringList GridFields() const override;
    QString LayoutSection() const override { return QStringLiteral("sendenPro2"); }
};
