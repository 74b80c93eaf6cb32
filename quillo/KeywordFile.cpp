/*
 * Encodes and decodes the keyword lists, and chooses where the keyword file is kept. Writer
 * appends type bytes and values to one buffer. Reader walks the bytes with a position that only
 * moves forward, failing at the end of the data or at a value of the wrong type. Encode and Decode
 * apply these to the two lists in a fixed order. Locate, WriteKeywordFile and ReadKeywordFile look
 * in the program folder first and then in the per-user data folder.
 */
#include "quillo/KeywordFile.h"

#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// Only these type bytes are understood; any other byte makes the matching read fail.
enum ValueType : char {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
};

class Writer
{
public:
    QByteArray Bytes;

    void Byte(char b) { Bytes.append(b); }
    // Each integer is written in its shortest form: 100 fits one byte after vaInt8, while 200
    // needs vaInt16 and the bytes C8 00.
    void Integer(int v)
    {
        if (v >= -128 && v <= 127) {
            Byte(vaInt8);
            Byte(char(qint8(v)));
        } else if (v >= -32768 && v <= 32767) {
            Byte(vaInt16);
            Raw(qToLittleEndian(qint16(v)));
        } else {
            Byte(vaInt32);
            Raw(qToLittleEndian(qint32(v)));
        }
    }
    void String(const QString &s)
    {
        const QByteArray b = Cp1252::encode(s);
        // The length counts encoded bytes, not QChars. At 256 or more bytes, the string switches
        // to vaLString with a four-byte length.
        if (b.size() < 256) {
            Byte(vaString);
            Byte(char(quint8(b.size())));
        } else {
            Byte(vaLString);
            Raw(qToLittleEndian(qint32(b.size())));
        }
        Bytes.append(b);
    }
    void Boolean(bool v) { Byte(v ? vaTrue : vaFalse); }
    // All six integers are written with no count in front, so the reader depends on there always
    // being six.
    void Attributes(const KeywordAttributes &a)
    {
        for (int v : a)
            Integer(v);
    }

private:
    template <typename T>
    void Raw(T v)
    {
        // Copies the value's bytes in memory order; callers pass values already converted with
        // qToLittleEndian.
        Bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
};

// Every reader returns false at the end of the bytes or on a value of another type.
class Reader
{
public:
    // Keeps only a reference, so the bytes must outlive the Reader.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool Type(char *t)
    {
        if (m_pos >= m_bytes.size())
            return false;
        *t = m_bytes.at(m_pos++);
        return true;
    }
    // Does not move the position; MoreItems uses it to look at the end byte before consuming it.
    bool Peek(char *t) const
    {
        if (m_pos >= m_bytes.size())
            return false;
        *t = m_bytes.at(m_pos);
        return true;
    }
    bool Expect(char type)
    {
        char t;
        return Type(&t) && t == type;
    }
    bool Integer(int *v)
    {
        char t;
        if (!Type(&t))
            return false;
        switch (t) {
        case vaInt8: {
            qint8 x;
            // The comma expression stores the value and then yields true. On short data it returns
            // false and leaves *v unchanged.
            return Raw(&x) && (*v = x, true);
        }
        case vaInt16: {
            qint16 x;
            return Raw(&x) && (*v = qFromLittleEndian(x), true);
        }
        case vaInt32: {
            qint32 x;
            return Raw(&x) && (*v = qFromLittleEndian(x), true);
        }
        default:
            return false;
        }
    }
    bool String(QString *s)
    {
        char t;
        if (!Type(&t))
            return false;
        qint64 length = 0;
        if (t == vaString) {
            quint8 n;
            if (!Raw(&n))
                return false;
            length = n;
        } else if (t == vaLString) {
            qint32 n;
            if (!Raw(&n))
                return false;
            length = qFromLittleEndian(n);
        } else {
            return false;
        }
        // A negative four-byte length, or one longer than the bytes left, fails instead of reading
        // past the end.
        if (length < 0 || length > m_bytes.size() - m_pos)
            return false;
        *s = Cp1252::decode(m_bytes.mid(m_pos, length));
        m_pos += length;
        return true;
    }
    bool Boolean(bool *v)
    {
        char t;
        if (!Type(&t) || (t != vaTrue && t != vaFalse))
            return false;
        *v = t == vaTrue;
        return true;
    }
    // Stops at the first failure; the integers before it have already been overwritten.
    bool Attributes(KeywordAttributes *a)
    {
        for (int &v : *a)
            if (!Integer(&v))
                return false;
        return true;
    }
    // Whether the list goes on (false at its end byte, which is consumed, or at the
    // end of the bytes, which sets `failed`).
    bool MoreItems(bool *failed)
    {
        char t;
        if (!Peek(&t)) {
            *failed = true;
            return false;
        }
        // Only a null byte ends the list; any other byte is left for the item reader.
        if (t == vaNull) {
            ++m_pos;
            return false;
        }
        return true;
    }

private:
    template <typename T>
    bool Raw(T *v)
    {
        if (m_bytes.size() - m_pos < qsizetype(sizeof(T)))
            return false;
        memcpy(v, m_bytes.constData() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }

    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// The per-user writable application data folder, passed through Paths::withSlash.
QString DataFolder()
{
    return Paths::withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString ExistingIn(const QString &folder)
{
    // An empty folder or a missing file both give an empty string, which Locate treats as "not
    // here".
    if (folder.isEmpty() || !Paths::existsNoCase(folder, QLatin1String(KeywordFile::kFileName)))
        return QString();
    return Paths::findNoCase(folder, QLatin1String(KeywordFile::kFileName));
}

} // namespace

namespace KeywordFile {

const KeywordLists &Builtin()
{
    // Built once, by the lambda, on the first call.
    static const KeywordLists lists = [] {
        KeywordLists l;
        const auto word = [&l](const char *w, int first, int colour) {
            // Every word gets {first, 0, 1, 0, -1, colour}. With `first` set to 2 or 0, bit 0 is
            // clear, so under the header's rule these words match in any letter case, with no
            // background colour.
            l.Keywords.append({QString::fromLatin1(w), {first, 0, 1, 0, -1, colour}});
        };
        constexpr int darkRed = 128, darkGreen = 16384;
        word("TEXT", 2, darkRed);
        word("FIELD", 2, darkRed);
        word("NEW", 0, darkRed);
        word("FLOATFIELD", 0, darkRed);
        word("TABLE", 2, darkRed);
        word("ALLRECORDS", 2, darkGreen);
        word("NEXTRECORD", 2, darkGreen);
        word("ALLTEXT", 2, darkGreen);
        word("NEXTTEXT", 2, darkGreen);
        word("FORMATFIELD", 2, darkRed);
        word("NEW", 2, darkRed);
        word("MARGIN", 2, darkRed);
        l.StartStopKeys.append({QStringLiteral("'"), QStringLiteral("'"), {0, 0, 1, 0, -1, 16711680}, true});
        l.StartStopKeys.append({QStringLiteral("%"), QStringLiteral("%"), {0, 0, 1, 0, -1, 8421504}, false});
        return l;
    }();
    return lists;
}

QByteArray Encode(const KeywordLists &lists)
{
    Writer w;
    // Layout: list byte, items, null byte; then the same for the second list.
    w.Byte(vaList);
    for (const KeywordEntry &k : lists.Keywords) {
        w.String(k.Word);
        w.Attributes(k.Attributes);
    }
    w.Byte(vaNull);
    w.Byte(vaList);
    for (const StartStopKey &k : lists.StartStopKeys) {
        w.String(k.Start);
        w.String(k.Stop);
        w.Attributes(k.Attributes);
        w.Boolean(k.Flag);
    }
    w.Byte(vaNull);
    return w.Bytes;
}

KeywordLists Decode(const QByteArray &bytes, bool *complete)
{
    KeywordLists lists;
    Reader r(bytes);
    bool failed = false;
    // Returns the entries read so far, and reports success through `complete` only when the caller
    // passed it.
    const auto done = [&](bool ok) {
        if (complete)
            *complete = ok;
        return lists;
    };
    if (!r.Expect(vaList))
        return done(false);
    // MoreItems stops both at the end byte and at the end of the data; `failed` tells these two
    // apart.
    while (r.MoreItems(&failed)) {
        KeywordEntry k;
        if (!r.String(&k.Word) || !r.Attributes(&k.Attributes))
            return done(false);
        lists.Keywords.append(k);
    }
    // Data that ends inside or right after the first list counts as incomplete.
    if (failed || !r.Expect(vaList))
        return done(false);
    while (r.MoreItems(&failed)) {
        StartStopKey k;
        if (!r.String(&k.Start) || !r.String(&k.Stop) || !r.Attributes(&k.Attributes) || !r.Boolean(&k.Flag))
            return done(false);
        lists.StartStopKeys.append(k);
    }
    // Complete only when the second list's end byte was read; any bytes after it are ignored.
    return done(!failed);
}

QString Locate()
{
    // The program folder wins when both places hold a file.
    const QString inProgram = ExistingIn(Paths::programDir());
    if (!inProgram.isEmpty())
        return inProgram;
    return ExistingIn(DataFolder());
}

bool Exists()
{
    return !Locate().isEmpty();
}

Result<> WriteKeywordFile(const KeywordLists &lists)
{
    const QString programDir = Paths::programDir();
    QString folder = programDir;
    // Falls back to the data folder only when the program folder cannot be written.
    if (!QFileInfo(programDir).isWritable()) {
        folder = DataFolder();
        // mkpath also creates any missing parent folders; if it fails, nothing is written.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return ResultError(QStringLiteral("Kein Ordner für die Schlüsselwortdatei: ") + folder);
    }
    const QString file = Paths::findNoCase(folder, QLatin1String(kFileName));
    if (Result<> saved = SaveWholeFile(file, Encode(lists)); !saved)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(file, saved.error()));
    return ResultOk;
}

KeywordLists ReadKeywordFile()
{
    const QString file = Locate();
    // No file gives empty lists, just as a file that cannot be opened does.
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // `complete` is not requested, so a damaged file yields its readable part without any signal.
    return Decode(f.readAll());
}

} // namespace KeywordFile
