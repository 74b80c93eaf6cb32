#pragma once
// Drives the helper program tables_holder (holder.cpp): another program that has a
// table open and works off commands.
#include "platform/tables/AdsWait.h"

#include <QProcess>
#include <QString>
#include <QtTest>

struct Holder
{
    QProcess process;

    // The first line the helper answers: "ready" or "error ...".
    QByteArray start(const QString &folder, const QString &table, const char *mode)
    {
        process.start(QStringLiteral(HOLDER_EXE), {folder, table, QString::fromLatin1(mode)});
        if (!process.waitForStarted())
            return "error not started";
        return reply();
    }
    QByteArray reply(int ms = 120000)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(ms))
                return "error no answer";
        return process.readLine().trimmed();
    }
    QByteArray command(const QByteArray &line)
    {
        send(line);
        return reply();
    }
    // Written at once: the test may block in the table layer right after.
    void send(const QByteArray &line)
    {
        process.write(line + '\n');
        process.waitForBytesWritten(30000);
    }
    bool quit()
    {
        send("quit");
        return process.waitForFinished(120000) && process.exitCode() == 0;
    }
    // Ends the helper as a crash would: no clean-up of its own.
    void kill()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning)
            kill();
    }
};

// While it lives, the holder commits the transaction it has open as soon as this
// process waits for a lock (through AdsWait): another program's change that lands
// between a first look at the tables and the lock that guards the write.
struct CommitWhenWaitedFor : AdsWaitObserver
{
    explicit CommitWhenWaitedFor(Holder &holder) : other(holder) { AdsWait::setObserver(this); }
    ~CommitWhenWaitedFor() override { AdsWait::setObserver(nullptr); }
    CommitWhenWaitedFor(const CommitWhenWaitedFor &) = delete;
    CommitWhenWaitedFor &operator=(const CommitWhenWaitedFor &) = delete;

    void waitBegins(const QString &what) override
    {
        if (waitedFor.isEmpty())
            other.send("commit");
        waitedFor = what;
    }
    void waitEnds(bool) override {}

    Holder &other;
    QString waitedFor; // what the first wait was for; empty while none
};
