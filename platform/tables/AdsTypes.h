#pragma once
// Field and index definitions of a table file, the field-type codes the system
// uses (code modulo 128), and the one error type of the table layer.
#include "platform/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>

enum class FieldType : quint8 {
    Unknown = 0,
    String = 1,
    SmallInt = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
};

// Name of a type code as the viewer and the structure print show it.
QString FieldTypeName(quint8 code);
// Bytes of the record buffer for the types whose size is not declared; 0 otherwise.
int FieldStorageSize(FieldType type);
// The type a stored code stands for (codes the layer cannot store read as Unknown).
FieldType FieldTypeFromCode(int code);

struct TAdsFieldDef
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // declared size: characters of a String, bytes of a Bytes field
    int decimals = 0;

    bool operator==(const TAdsFieldDef &) const = default;
};

struct TAdsIndexDef
{
    enum Option { Unique = 1, Descending = 2 };

    QString name;
    QString expression; // the key fields as written, separated by ";"
    int options = 0;

    QStringList fields() const;
    bool unique() const { return options & Unique; }
    bool descending() const { return options & Descending; }
    bool operator==(const TAdsIndexDef &) const = default;
};

// Every failure of the layer: missing table or field, table in use, key violation,
// conversion, SQLite errors. Callers that must not fail (report field reads) catch it.
class EAdsError : public EPlatformError
{
public:
    // Interrupted: a query stopped by its caller; TooLarge: a query that outgrew its
    // temporary space; Ambiguous: two files of the folder name the table, in
    // different case.
    enum Kind { General, NotFound, InUse, KeyViolation, Conversion, State, ReadOnly, DiskFull, Interrupted, TooLarge,
                Ambiguous };

    explicit EAdsError(const QString &message, Kind kind = General);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Conversions between program values and the stored forms:
// String/Memo TEXT (String cut to its size, trailing blanks dropped; empty is NULL),
// integers range-checked INTEGER, Boolean 0/1, Float/Currency/BCD REAL,
// Date "YYYY-MM-DD", Time "HH:MM:SS[.zzz]", DateTime "YYYY-MM-DD HH:MM:SS[.zzz]",
// Blob, Bytes, VarBytes, Graphic BLOB.
namespace AdsValue {

// A program value (QString, int, double, bool, QDate, QDateTime, QByteArray, or a
// date-time double for date fields) as stored for the field; throws EAdsError.
QVariant toStorage(const TAdsFieldDef &def, const QVariant &value);
QVariant fromText(const TAdsFieldDef &def, const QString &text);

QString dateToStorage(double value);
QString dateTimeToStorage(double value);
QString timeToStorage(double value);
// Reads the stored forms (and the German display forms); false when not a date.
bool parseDateTime(const QString &text, double *out);

// Upper case as the engine's filters fold text (code page 1252 letters; "ß" stays).
QString upperAnsi(const QString &text);
// Floating-point number in the general format with ",".
QString formatGeneral(double value);
bool parseFloat(const QString &text, double *out);

} // namespace AdsValue
