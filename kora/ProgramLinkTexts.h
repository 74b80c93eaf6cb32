#pragma once
// The program's message tables as the link reads them (language files included).
#include "kora/link/LinkTexts.h"

class TProgramLinkTexts : public LinkTexts
{
public:
    QString text(MsgTable table, int index) const override;
};

const LinkTexts &ProgramLinkTexts();
