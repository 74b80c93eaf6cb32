#pragma once
// Text and number helpers shared by all three programs, and the word splitter.
// Positions and columns are 0-based here.
#include <QString>
#include <bitset>

inline constexpr QChar DecSep = QLatin1Char(',');
// Thousands separators in FloatToStrDec; only the report statement TPOINT sets it.
extern bool ThousandsPoint;

QString DateToIsoText(double dateTime);
// Appends the path separator "/" unless the path is empty or already ends with it.
QString AddBackslash(const QString &path);
// Cuts the last path component at its first "." and appends ext (with a "." in front
// when ext does not start with one).
QString ChangeExt(const QString &name, const QString &ext);
QString PadRight(const QString &text, int n);
QString IntToStrWidth(qint64 value, int width);
QString IntToStrZero(qint64 value, int width);
QString FloatToStrDec(double x, int width, int decimals);
qint32 ValInt(const QString &text);
double ValReal(const QString &text);
QString UmlautToAscii(const QString &text);
QString UpperUml(const QString &text);
bool NotBlank(const QString &text);
// First to at most max, then to at least min: min wins when min > max.
template <typename T>
T Limit(T value, T min, T max)
{
    if (value > max)
        value = max;
    if (value < min)
        value = min;
    return value;
}
QString TrimBlanks(const QString &text);
// Writes source into line from the 0-based column; length 0 means the source's
// length. Never writes past 511 characters; a short source blanks the rest.
QString PutAt(const QString &source, const QString &line, int column, int length);

// From the 0-based position up to the next ";" (or the end); moves pos past it.
QString NextField(const QString &text, qsizetype &pos);

// A set of delimiter characters (code page 1252 codes 0..255).
class TCharSet
{
public:
    TCharSet() = default;
    TCharSet(const char *chars);
    TCharSet(const QString &chars);
    void insert(QChar c);
    bool contains(QChar c) const;

private:
    std::bitset<256> m_bits;
};

struct GWType
{
    QString Txt;
    qsizetype TxtLen = 0;
    qsizetype CurPos = 0; // 0-based
    TCharSet Delims;
};

// The program's one splitter; not reentrant.
extern GWType GW;
void InitGetWord(const QString &text, const TCharSet &delimiters);
QString GetWord();
QString GetRest();
