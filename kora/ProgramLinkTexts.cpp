/*
 * Maps each MsgTable value to its string-holder function; a table value not listed gives an empty
 * string. One static instance serves every caller.
 */
#include "kora/ProgramLinkTexts.h"

#include "kora/MessageTables.h"

QString TProgramLinkTexts::text(MsgTable table, int index) const
{
    switch (table) {
    case MsgTable::Lang: return StrHolderLang(index);
    case MsgTable::Msgdlg: return StrHolderMsgdlg(index);
    case MsgTable::Holder1: return StrHolder1(index);
    case MsgTable::Kurzform: return StrHoldKurzform(index);
    }
    return {};
}

const LinkTexts &ProgramLinkTexts()
{
    static const TProgramLinkTexts texts;
    return texts;
}
