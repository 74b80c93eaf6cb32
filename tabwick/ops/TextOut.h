#pragma once
// Text for the tool's files: code page 1252 appended to a byte buffer.
#include "platform/tables/AdsTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

class TAdsTableReader;

namespace TextOut {

struct Flags
{
    bool lost = false;   // a character the code page cannot hold became "?"
    bool joined = false; // a line break became a blank (DtxValue)
};

enum class Mode {
    Plain,
    // A DTX record value: ";" becomes the byte 0xB8 and each line break (CR LF, CR,
    // LF) one blank, so the value stays on its record line.
    DtxValue,
};

inline constexpr char kDtxSeparatorInValue = '\xB8';

void append(QByteArray &out, QStringView text, Flags &flags, Mode mode = Mode::Plain);
// The same for text given as UTF-8, without decoding it first.
void appendUtf8(QByteArray &out, QByteArrayView utf8, Flags &flags, Mode mode = Mode::Plain);

// A field's text as its AsString gives it, read from the record the reader stands on:
// a character field's stored UTF-8 straight into the code page. Throws EAdsError
// when the value cannot be read.
void appendField(QByteArray &out, const TAdsTableReader &record, int field, const TAdsFieldDef &def, Flags &flags,
                 Mode mode = Mode::Plain);

// How the dumps carry a field: as its text, or as "[MEMO]" / "[Bytes]" in the record.
enum class Kind { Text, Memo, Bytes };
Kind kindOf(FieldType type);

} // namespace TextOut
