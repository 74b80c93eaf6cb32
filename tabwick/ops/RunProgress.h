#pragma once
// What a table operation tells while it runs, and how it learns that it should stop.
// The main form shows the texts in its status labels and lets waiting window events
// run in Aborted(); headless callers (tests, daily jobs) use the defaults.
#include <QString>

// Operations let window events run and show their count every tenth record or line.
inline constexpr int kPollEvery = 10;

class TRunProgress
{
public:
    virtual ~TRunProgress() = default;
    // The table being worked on (empty clears it).
    virtual void ShowTable(const QString &table) { (void)table; }
    // Current action or record count (empty clears it).
    virtual void ShowAction(const QString &text) { (void)text; }
    // The last error of a value or record that did not stop the operation.
    virtual void ShowError(const QString &text) { (void)text; }
    // Called between tables and every tenth record or line: lets waiting work run
    // and answers whether the run is to stop.
    virtual bool Aborted() { return false; }
};
