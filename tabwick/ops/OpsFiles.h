#pragma once
// What the operations share: one table opened on its own connection, and an export
// file that takes its place only when it was written completely.
#include "platform/Result.h"
#include "platform/SaveFile.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QByteArray>

// The connection and table of one operation. Both close when it ends, so the process
// keeps no handle of the file.
struct TOpenTable
{
    TAdsConnection connection;
    TAdsTable table;

    // Throws EAdsError.
    void connect(const QString &folder);
    void open(const QString &folder, const QString &name, bool exclusive);
};

// Text collected in a buffer and written in large pieces beside the file's place; it
// replaces the file only when finished with `keep`, so an export that fails or stops leaves the
// previous file as it was.
class TExportFile
{
public:
    explicit TExportFile(const QString &path) : m_file(path) { m_out.reserve(kFlushBytes + 64 * 1024); }

    Result<> Open();
    QByteArray &Out() { return m_out; }
    // Writes the buffer once it holds a piece.
    Result<> Flush(bool always = false);
    // With `keep` the file takes its place, else it is dropped.
    Result<> Finish(bool keep);

private:
    static constexpr qsizetype kFlushBytes = 1 << 20;
    Result<> failed();

    TSaveFile m_file;
    QByteArray m_out;
};
