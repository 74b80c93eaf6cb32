#pragma once
// The editor's keyword file "NimbraKey.bin": the words and the start/stop keys that
// every editor tab highlights. No header, two lists in the component-stream value
// encoding: a list is the byte 1, its items and the byte 0; an integer is the byte 2,
// 3 or 4 and one, two or four bytes (little-endian, the shortest form); a string is
// the byte 6 and a length byte (or 12 and four length bytes) and its code page 1252
// characters; a boolean is the byte 9 (true) or 8 (false).
//
// List 1: per word a string and six integers. List 2: per start/stop key two strings,
// six integers and a boolean. Of the six integers the editor uses bit 0 of the first
// (set: the word matches with exact letter case) and the fifth and sixth (background
// and text colour 0x00BBGGRR, -1 none); the rest is kept as read.
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

using KeywordAttributes = std::array<int, 6>;

struct KeywordEntry
{
    QString Word;
    KeywordAttributes Attributes{};
    bool operator==(const KeywordEntry &) const = default;
};

struct StartStopKey
{
    QString Start;
    QString Stop;
    KeywordAttributes Attributes{};
    bool Flag = false;
    bool operator==(const StartStopKey &) const = default;
};

struct KeywordLists
{
    QList<KeywordEntry> Keywords;
    QList<StartStopKey> StartStopKeys;
    bool operator==(const KeywordLists &) const = default;
};

namespace KeywordFile {

inline constexpr const char *kFileName = "NimbraKey.bin";

// The editor's built-in lists: the words of the script language and the literal
// '…' and comment %…% keys.
const KeywordLists &Builtin();

QByteArray Encode(const KeywordLists &lists);
// Reads what it can: on damaged or truncated content the entries read before the
// failure are kept and `complete` (when given) is false.
KeywordLists Decode(const QByteArray &bytes, bool *complete = nullptr);

// Where the program keeps the file: the program folder when it holds the file or can
// take it, else the user's data folder. Read looks in the program folder first.
QString Locate();
// Writes the built-in lists atomically to the program folder when it is writable,
// else to the user's data folder.
Result<> WriteKeywordFile(const KeywordLists &lists = Builtin());
// The lists of the file that Locate finds; empty when there is none or it cannot be
// read, partial when it is damaged.
KeywordLists ReadKeywordFile();
// Whether a keyword file exists in either place.
bool Exists();

} // namespace KeywordFile
