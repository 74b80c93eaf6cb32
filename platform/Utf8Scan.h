#pragma once
// Whether a file meant to be in code page 1252 was written as UTF-8 instead (an
// editor's or another program's choice): every byte sequence is valid UTF-8 and at
// least one of them is a non-ASCII letter. Fed in pieces that never split a sequence
// (lines, or the whole file).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class Utf8Scan
{
public:
    void add(QByteArrayView bytes);
    bool looksUtf8() const { return m_valid && m_letter; }

private:
    bool m_valid = true;
    bool m_letter = false;
};

// The text of a file meant to be in code page 1252 (notes, text files of any
// editor): UTF-8 when it carries the UTF-8 mark or looks like UTF-8 (above), else
// code page 1252.
QString DecodeTextFile(const QByteArray &bytes);
