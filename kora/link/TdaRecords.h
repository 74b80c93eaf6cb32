#pragma once
// TDA record lines: the date field, the value table of each record kind (as data)
// and the conversion of one measurement line into numbered value rows.
#include <QList>
#include <QString>

#include <functional>

class LinkTexts;

// How a value is taken from its field.
enum class TdaRule {
    Plain,       // the field as it stands
    JaNein,      // "JA" for "1", else "Nein"
    Prefix,      // text + field
    Constant,    // text, no field
    Bentone,     // the field only with the setting bentone (else read and dropped)
    ErrorCode,   // error code of the burner-control type `arg`
    Humidity,    // 0 trocken, 1 mittel, 2 feucht, else empty
    DecimalInt,  // the field as an integer in decimal
    OtherErrors, // field 13 - (fields 14 to 17)
};

struct TdaValueSpec
{
    int mwnr;
    int field; // 1-based; 0 for none
    int label; // entry of the measurement-label table
    int unit;  // entry, or -1 for none
    TdaRule rule = TdaRule::Plain;
    int arg = 0;
    const char *text = nullptr; // Prefix, Constant; label suffix for the flow values
};

// The value table of a record kind (empty for kinds without one).
const QList<TdaValueSpec> &TdaValueTable(int kind);
// Type name entry of a kind (1..12), -1 for others.
int TdaTypeNameEntry(int kind);
// Kinds whose field 3 is the fuel number.
bool TdaHasFuel(int kind);

struct TdaValueRow
{
    int mwnr = 0;
    QString label;
    QString unit;
    QString value; // empty: stored as "----"
    bool operator==(const TdaValueRow &) const = default;
};

struct TdaValueContext
{
    const LinkTexts *texts = nullptr; // nullptr: the German defaults
    bool bentone = false;
    // Error text of (type, code), or a null string when the table has none.
    std::function<QString(int type, int code)> errorText;
};

// The rows of one line of the given kind (fields split with NextField from the
// first character). Throws EConvertError when a field that must be an integer is
// not one; an empty field gives an empty value.
QList<TdaValueRow> TdaValueRows(int kind, const QString &line, const TdaValueContext &context);

// "20" + yy + "." + mm + "." + dd + "." + hh + ":" + mi of a "yymmddhhmm" field.
QString TdaDateText(const QString &field);
// The text of TdaDateText to a date-time; parts read tolerantly and clamped, a day
// the month lacks becomes its last day.
double TdaTextToDateTime(const QString &text);

// A strict integer (blanks around it allowed); throws EConvertError.
int StrictInt(const QString &text);
