/*
 * Implements table fields and the state the data sets share. A TAdsField reads the current row of
 * its data set (m_edit during Edit or Insert, otherwise m_row) and converts the stored QVariant on
 * demand to text, integer, float, date, boolean or bytes, throwing a Conversion error where that
 * is not possible. Setters convert through AdsValue and write only into m_edit, which requires
 * Edit or Insert state. The Try getters wrap the plain getters and return a Result instead of
 * throwing. TAdsDataSet owns the field objects, rebuilds their indexes and name maps in
 * setupFields, caches name lookups, switches states and passes master changes on to detail data
 * sets.
 */
#include "platform/tables/AdsDataSet.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/Logging.h"
#include "platform/MessageService.h"
#include "platform/RegionalFormats.h"
#include "platform/SoftAssert.h"

#include <cmath>
#include <limits>

namespace {

// A shared empty value, so that raw can return a reference even when there is no value.
const QVariant kNull;

bool isBlobLike(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Bytes || t == FieldType::VarBytes
        || t == FieldType::Graphic || t == FieldType::Memo;
}

// Removes only trailing spaces, not tabs, for example "ab  " becomes "ab".
QString stripTrailingBlanks(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

EAdsError notConvertible(const TAdsFieldDef &def, const char *to)
{
    return EAdsError(QStringLiteral("Feld %1 kann nicht als %2 gelesen werden").arg(def.name, QLatin1String(to)),
                     EAdsError::Conversion);
}

EAdsError notConvertible(const TAdsField &f, const char *to)
{
    return notConvertible(f.Def(), to);
}

double storedDate(const TAdsFieldDef &f, const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!AdsValue::parseDateTime(v.toString(), &d))
            throw notConvertible(f, "Datum");
        return d;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw notConvertible(f, "Datum");
    return d;
}

// Null reads as 0. Only 64-bit integers, doubles and text are accepted; any other QVariant type
// throws.
qint64 storedLargeInt(const TAdsFieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        // nearbyint rounds in the current rounding mode, so under the default 2.5 becomes 2 and
        // 3.5 becomes 4.
        return qint64(std::nearbyint(v.toDouble()));
    case QMetaType::QString: {
        bool ok = false;
        // Text is trimmed, so " 42 " gives 42, while "4.2" fails and throws.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw notConvertible(def, "Zahl");
        return n;
    }
    default:
        throw notConvertible(def, "Zahl");
    }
}

double storedFloat(const TAdsFieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    // Date, time and date-time fields take the date route, so their text is parsed as a date and
    // not as a number.
    switch (def.type) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return storedDate(def, v);
    default:
        break;
    }
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!AdsValue::parseFloat(v.toString(), &d))
            throw notConvertible(def, "Zahl");
        return d;
    }
    if (v.typeId() == QMetaType::QByteArray)
        throw notConvertible(def, "Zahl");
    return v.toDouble();
}

bool storedBoolean(const TAdsFieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Text is true when its first character is Y, y, T, t or 1, so "yes" and "1" are true, and
        // "no" and "" are false.
        return !s.isEmpty() && QStringLiteral("YyTt1").contains(s.at(0));
    }
    if (v.typeId() == QMetaType::QByteArray)
        throw notConvertible(def, "Boolean");
    // Numbers are true when they are not zero.
    return v.toDouble() != 0;
}

} // namespace

TAdsField::TAdsField(TAdsDataSet *dataSet, int index, const TAdsFieldDef &def)
    : m_dataSet(dataSet), m_index(index), m_def(def)
{
}

bool TAdsField::Bound() const
{
    // A field is bound while it has an index in the current layout and its data set is open.
    return m_index >= 0 && m_dataSet->Active();
}

void TAdsField::checkBound() const
{
    // The closed data set is checked first, so an unbound field of a closed set reports the closed
    // set.
    if (!m_dataSet->Active())
        throw EAdsError(QStringLiteral("Die Datenmenge ist geschlossen"), EAdsError::State);
    if (m_index < 0)
        throw EAdsError(QStringLiteral("Feld '%1' nicht gefunden").arg(m_def.name), EAdsError::NotFound);
}

const QVariant &TAdsField::raw() const
{
    const TAdsDataSet *ds = m_dataSet;
    if (m_index < 0)
        return kNull;
    // During Edit or Insert the edit buffer is read, so getters see values that are set but not
    // yet posted.
    if (ds->m_state == TDataSetState::Edit || ds->m_state == TDataSetState::Insert) {
        HS_ASSERT(m_index < ds->m_edit.size(), return kNull);
        return ds->m_edit.at(m_index);
    }
    // In Browse the row is read only when there is one; an index past the end of the row also
    // reads as null.
    if (ds->m_hasRow && m_index < ds->m_row.size())
        return ds->m_row.at(m_index);
    return kNull;
}

bool TAdsField::IsNull() const
{
    const QVariant &v = raw();
    return !v.isValid() || v.isNull();
}

bool TAdsField::HoldsText() const
{
    return raw().typeId() == QMetaType::QString;
}

QVariant TAdsField::Value() const
{
    // Null gives an invalid QVariant for every type; other values are converted according to the
    // declared field type.
    if (IsNull())
        return QVariant();
    switch (m_def.type) {
    case FieldType::String:
    case FieldType::Memo:
        return AsString();
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return AsLargeInt();
    case FieldType::Boolean:
        return AsBoolean();
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return AsFloat();
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return AsDateTime();
    // Blob-like and other types return the stored value unchanged.
    default:
        return raw();
    }
}

QString TAdsField::AsString() const
{
    return StoredAsString(m_def, raw());
}

// A static function, so stored values can be converted without a field object.
QString TAdsField::StoredAsString(const TAdsFieldDef &m_def, const QVariant &v)
{
    // An invalid value gives an empty string; a null QVariant of a valid type goes through the
    // type cases below.
    if (!v.isValid())
        return QString();
    switch (m_def.type) {
    case FieldType::String: {
        // Declared character fields only; a computed text of a query stays as it is.
        if (v.typeId() != QMetaType::QString)
            return m_def.size > 0 ? stripTrailingBlanks(v.toString()) : v.toString();
        const QString &s = *static_cast<const QString *>(v.constData());
        // Checking the last character first avoids a copy in the common case where there are no
        // trailing blanks.
        return m_def.size > 0 && !s.isEmpty() && s.back() == QLatin1Char(' ') ? stripTrailingBlanks(s) : s;
    }
    case FieldType::Memo:
        // Memo bytes are decoded as Windows-1252; text stays as it is.
        return v.typeId() == QMetaType::QByteArray ? Cp1252::decode(v.toByteArray()) : v.toString();
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return QString::number(storedLargeInt(m_def, v));
    case FieldType::Boolean:
        // These words match what SetAsBoolean writes into text fields.
        return storedBoolean(m_def, v) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return AdsValue::formatGeneral(storedFloat(m_def, v));
    case FieldType::Date: {
        const RegionalFormats &rf = RegionalFormats::instance();
        // The stored form "YYYY-MM-DD" becomes "DD.MM.YYYY" without a round trip
        // through a date value (scans read every date).
        if (v.typeId() == QMetaType::QString && rf.shortDateFormat == QLatin1String("dd.MM.yyyy")) {
            const QString &s = *static_cast<const QString *>(v.constData());
            if (s.size() == 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
                // Returns -1 for any non-digit, so isValidDate rejects the text and the general
                // formatter below runs.
                auto number = [&s](int from, int count) {
                    int n = 0;
                    for (int i = from; i < from + count; ++i) {
                        const char16_t c = s.at(i).unicode();
                        if (c < u'0' || c > u'9')
                            return -1;
                        n = n * 10 + (c - u'0');
                    }
                    return n;
                };
                if (DateValue::isValidDate(number(0, 4), number(5, 2), number(8, 2))) {
                    // Reorders the characters without parsing: day digits, dot, month digits, dot,
                    // then the four year digits.
                    const QChar out[10] = {s[8], s[9], QLatin1Char('.'), s[5], s[6], QLatin1Char('.'), s[0], s[1], s[2], s[3]};
                    return QString(out, 10);
                }
            }
        }
        // Any other form is parsed to a date value and formatted by the regional settings.
        return rf.formatDate(storedDate(m_def, v));
    }
    case FieldType::Time:
        return RegionalFormats::instance().formatTime(storedDate(m_def, v));
    case FieldType::DateTime:
        return RegionalFormats::instance().formatDateTime(storedDate(m_def, v));
    default:
        // Other types: bytes are decoded as Windows-1252, and anything else uses QVariant's own
        // text.
        if (v.typeId() == QMetaType::QByteArray)
            return Cp1252::decode(v.toByteArray());
        return v.toString();
    }
}

QString TAdsField::DisplayText() const
{
    if (isBlobLike(m_def.type)) {
        // As the platform's grids show blobs: the type in brackets, upper case when filled.
        const QString desc = QLatin1Char('(') + FieldTypeName(quint8(m_def.type)) + QLatin1Char(')');
        // A null blob shows the bracketed type name as it is; a filled one shows it in upper case.
        return IsNull() ? desc : AdsValue::upperAnsi(desc);
    }
    return AsString();
}

qint64 TAdsField::AsLargeInt() const
{
    return storedLargeInt(m_def, raw());
}

qint32 TAdsField::AsInteger() const
{
    const qint64 v = AsLargeInt();
    // Values outside the 32-bit range throw Conversion, not wrap around.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw notConvertible(*this, "Integer");
    return qint32(v);
}

double TAdsField::AsFloat() const
{
    return storedFloat(m_def, raw());
}

double TAdsField::AsDateTime() const
{
    return StoredAsDateTime(m_def, raw());
}

double TAdsField::StoredAsDateTime(const TAdsFieldDef &def, const QVariant &v)
{
    // Null reads as 0, and bytes cannot be a date.
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        throw notConvertible(def, "Datum");
    return storedDate(def, v);
}

bool TAdsField::AsBoolean() const
{
    return storedBoolean(m_def, raw());
}

QByteArray TAdsField::AsBytes() const
{
    return StoredAsBytes(m_def, raw());
}

QByteArray TAdsField::StoredAsBytes(const TAdsFieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QByteArray();
    // Byte values are returned unchanged; anything else is converted to its text form and encoded
    // as Windows-1252.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return Cp1252::encode(StoredAsString(def, v));
}

QByteArray TAdsField::RawBytes() const
{
    // Only blob-like types and String fields give raw bytes; numbers and dates throw.
    if (!isBlobLike(m_def.type) && m_def.type != FieldType::String)
        throw notConvertible(*this, "Bytes");
    return AsBytes();
}

namespace {

// Runs a reader; any failure becomes the German text of the result.
template<typename Reader>
auto attempt(const TAdsField &f, Reader read) -> Result<decltype(read())>
{
    // Checks the same conditions as checkBound, with the same messages, but returns them as
    // errors. Only EPlatformError and std::exception are caught; other exceptions pass through.
    try {
        if (!f.DataSet()->Active())
            return ResultError(QStringLiteral("Die Datenmenge ist geschlossen"));
        if (f.Index() < 0)
            return ResultError(QStringLiteral("Feld '%1' nicht gefunden").arg(f.FieldName()));
        return read();
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    } catch (const std::exception &e) {
        return ResultError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

Result<QString> TAdsField::TryAsString() const
{
    return attempt(*this, [this] { return AsString(); });
}

Result<qint64> TAdsField::TryAsLargeInt() const
{
    return attempt(*this, [this] { return AsLargeInt(); });
}

Result<double> TAdsField::TryAsFloat() const
{
    return attempt(*this, [this] { return AsFloat(); });
}

Result<double> TAdsField::TryAsDateTime() const
{
    return attempt(*this, [this] { return AsDateTime(); });
}

Result<bool> TAdsField::TryAsBoolean() const
{
    return attempt(*this, [this] { return AsBoolean(); });
}

Result<QByteArray> TAdsField::TryRawBytes() const
{
    return attempt(*this, [this] { return RawBytes(); });
}

Result<QString> TAdsField::TryDisplayText() const
{
    return attempt(*this, [this] { return DisplayText(); });
}

void TAdsField::store(QVariant storage)
{
    // The state check comes before the binding check, so writing outside Edit or Insert reports
    // the state first.
    m_dataSet->checkCanModify();
    checkBound();
    HS_ASSERT(m_index < m_dataSet->m_edit.size(), throw EAdsError(QStringLiteral("Interner Fehler beim Schreiben von %1").arg(m_def.name)));
    // The value replaces the edit-buffer slot; it reaches the file only when the edit is posted.
    m_dataSet->m_edit[m_index] = std::move(storage);
}

void TAdsField::SetAsString(const QString &text)
{
    // Converts the text by the field's type through AdsValue::fromText; store checks the state.
    store(AdsValue::fromText(m_def, text));
}

void TAdsField::SetAsInteger(qint64 value)
{
    m_dataSet->checkCanModify();
    // The state is checked before conversion, so a data set in Browse reports the state error and
    // not a conversion error.
    store(AdsValue::toStorage(m_def, QVariant(value)));
}

void TAdsField::SetAsFloat(double value)
{
    m_dataSet->checkCanModify();
    store(AdsValue::toStorage(m_def, QVariant(value)));
}

void TAdsField::SetAsDateTime(double value)
{
    m_dataSet->checkCanModify();
    // Text fields receive the date in the regional date-time format; other fields receive the
    // number.
    if (m_def.type == FieldType::String || m_def.type == FieldType::Memo)
        store(AdsValue::toStorage(m_def, RegionalFormats::instance().formatDateTime(value)));
    else
        store(AdsValue::toStorage(m_def, QVariant(value)));
}

void TAdsField::SetAsBoolean(bool value)
{
    m_dataSet->checkCanModify();
    // Text fields get "True" or "False", and other fields get 1 or 0.
    if (m_def.type == FieldType::String || m_def.type == FieldType::Memo)
        store(AdsValue::toStorage(m_def, value ? QStringLiteral("True") : QStringLiteral("False")));
    else
        store(AdsValue::toStorage(m_def, QVariant(qint64(value ? 1 : 0))));
}

void TAdsField::SetAsBytes(const QByteArray &bytes)
{
    m_dataSet->checkCanModify();
    store(AdsValue::toStorage(m_def, QVariant(bytes)));
}

void TAdsField::SetRawBytes(const QByteArray &bytes)
{
    m_dataSet->checkCanModify();
    // Text fields decode the bytes as Windows-1252; blob-like fields keep them; any other type
    // throws Conversion.
    if (m_def.type == FieldType::String || m_def.type == FieldType::Memo)
        store(AdsValue::toStorage(m_def, Cp1252::decode(bytes)));
    else if (isBlobLike(m_def.type))
        store(AdsValue::toStorage(m_def, QVariant(bytes)));
    else
        throw EAdsError(QStringLiteral("Feld %1 nimmt keine Bytes auf").arg(m_def.name), EAdsError::Conversion);
}

void TAdsField::SetValue(const QVariant &value)
{
    m_dataSet->checkCanModify();
    store(AdsValue::toStorage(m_def, value));
}

void TAdsField::Clear()
{
    // An invalid QVariant stores null; the state check happens in store.
    store(QVariant());
}

TAdsDataSet::TAdsDataSet(QObject *parent) : QObject(parent) {}

TAdsDataSet::~TAdsDataSet() = default;

TAdsField *TAdsDataSet::Fields(int index) const
{
    // Out-of-range indexes throw NotFound rather than reading past the end.
    if (index < 0 || index >= FieldCount())
        throw EAdsError(QStringLiteral("Feldindex %1 außerhalb des Bereichs").arg(index), EAdsError::NotFound);
    return m_fields[size_t(index)];
}

TAdsField *TAdsDataSet::FindField(const QString &name) const
{
    // A small cache keyed by the address of the name's characters, so repeated lookups with the
    // same QString skip hashing. A hit counts only when the cached field's m_lookupName still
    // equals the name, because the address may have been reused.
    NameHit &hit = m_nameHits[(quintptr(name.constData()) >> 3) % m_nameHits.size()];
    if (hit.chars == name.constData() && hit.index >= 0 && hit.index < FieldCount()
        && m_fields[size_t(hit.index)]->m_lookupName == name)
        return m_fields[size_t(hit.index)];
    int index = -1;
    // An exact-spelling match is tried first; otherwise the name is trimmed and folded, so "
    // kundennr" finds "KundenNr".
    auto it = m_exactNames.constFind(name);
    if (it != m_exactNames.constEnd()) {
        index = *it;
    } else {
        it = m_foldedNames.constFind(AdsValue::upperAnsi(name.trimmed()));
        if (it == m_foldedNames.constEnd())
            return nullptr;
        index = *it;
    }
    TAdsField *field = m_fields[size_t(index)];
    // Records the name and slot, so the next lookup with the same string data is a cache hit.
    field->m_lookupName = name;
    hit = NameHit{name.constData(), index};
    return field;
}

TAdsField *TAdsDataSet::FieldByName(const QString &name) const
{
    // Same lookup as FindField, but throws NotFound instead of returning null.
    if (TAdsField *f = FindField(name))
        return f;
    throw EAdsError(QStringLiteral("Feld '%1' nicht gefunden").arg(name), EAdsError::NotFound);
}

QStringList TAdsDataSet::FieldNames() const
{
    QStringList out;
    for (const TAdsFieldDef &d : m_defs)
        out << d.name;
    return out;
}

void TAdsDataSet::Cancel()
{
    // A no-op outside Edit and Insert.
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    m_edit.clear();
    setState(TDataSetState::Browse);
    // Browse shows the row again, so views are told to reread it.
    emit afterScroll();
}

void TAdsDataSet::checkCanModify() const
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EAdsError(QStringLiteral("Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"),
                        EAdsError::State);
}

void TAdsDataSet::checkActive() const
{
    if (m_state == TDataSetState::Inactive)
        throw EAdsError(QStringLiteral("Die Datenmenge ist geschlossen"), EAdsError::State);
}

void TAdsDataSet::setupFields(const QList<TAdsFieldDef> &defs, const QStringList &declared)
{
    // Old fields get index -1 first, so objects missing from the new layout read null and report
    // not found.
    clearFields();
    m_defs = defs;
    // Field objects are reused by name (the n-th field of a name takes the n-th
    // object of that name), so pointers taken before a Close stay meaningful.
    QHash<QString, int> taken;
    for (int i = 0; i < defs.size(); ++i) {
        const QString folded = AdsValue::upperAnsi(defs.at(i).name);
        // Counts earlier fields of the same folded name. For definitions A, B and a, the third
        // field skips the first object named A and takes the second, or a new object if there is
        // none.
        int skip = taken.value(folded);
        taken[folded] = skip + 1;
        TAdsField *field = nullptr;
        for (const auto &owned : m_owned) {
            if (AdsValue::upperAnsi(owned->m_def.name) == folded && skip-- == 0) {
                field = owned.get();
                break;
            }
        }
        if (!field) {
            m_owned.push_back(std::make_unique<TAdsField>(this, -1, defs.at(i)));
            field = m_owned.back().get();
        }
        field->m_index = i;
        field->m_def = defs.at(i);
        // A missing declared entry gives an empty string.
        field->m_declared = declared.value(i);
        m_fields.push_back(field);
        // The first of two fields with one name keeps it.
        if (!m_exactNames.contains(defs.at(i).name))
            m_exactNames.insert(defs.at(i).name, i);
        if (!m_foldedNames.contains(folded))
            m_foldedNames.insert(folded, i);
    }
}

void TAdsDataSet::clearFields()
{
    // Clears the lookup cache, so no old hit can point into the new layout.
    m_nameHits.fill(NameHit{});
    for (TAdsField *f : m_fields)
        f->m_index = -1;
    m_fields.clear();
    m_exactNames.clear();
    m_foldedNames.clear();
    m_defs.clear();
}

void TAdsDataSet::setState(TDataSetState state)
{
    // stateChanged is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void TAdsDataSet::checkDetailsBrowse()
{
    // Exceptions from a detail's CheckBrowseMode reach the caller; nothing is caught here.
    for (const QPointer<TAdsDataSet> &d : std::as_const(m_details))
        if (d)
            d->CheckBrowseMode();
}

void TAdsDataSet::notifyDetails()
{
    if (m_details.isEmpty())
        return;
    // Loops over a copy, so the loop still works if a detail's reaction changes m_details.
    const auto details = m_details;
    for (const QPointer<TAdsDataSet> &d : details)
        if (d)
            d->masterChanged();
}

void TAdsDataSet::notifyDetailsClosed() noexcept
{
    if (m_details.isEmpty())
        return;
    const auto details = m_details;
    for (const QPointer<TAdsDataSet> &d : details) {
        if (!d)
            continue;
        QString why;
        // A detail that follows the master without error needs nothing more.
        try {
            d->masterChanged();
            continue;
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
            why = QStringLiteral("unbekannter Fehler");
        }
        // A pending detail edit cannot survive: it is logged, shown to the user (errors while
        // showing are ignored) and cancelled.
        if (d->State() == TDataSetState::Edit || d->State() == TDataSetState::Insert) {
            qCWarning(lcTables, "Änderung verworfen: %s", qUtf8Printable(why));
            try {
                MessageService::instance().showError(QStringLiteral("Die Änderung wurde nicht gespeichert: %1").arg(why));
            } catch (...) {
            }
            d->Cancel();
        } else {
            qCWarning(lcTables, "Detailtabelle nicht nachgeführt: %s", qUtf8Printable(why));
        }
        try {
            // After the cancel the detail is asked to follow once more; a second failure is only
            // logged, so this function never throws.
            d->masterChanged(); // shows the empty set of a closed master
        } catch (...) {
            qCWarning(lcTables, "Detailtabelle nicht nachgeführt");
        }
    }
}
