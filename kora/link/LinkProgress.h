#pragma once
// The progress window as the link uses it: a title, an info line, a bar and the
// cancel flag. The program hands in its window; NullLinkProgress shows nothing.
#include <QString>

class LinkProgress
{
public:
    virtual ~LinkProgress() = default;
    // Shows the window and clears the cancel flag.
    virtual void Start(const QString &title, bool withCancel) = 0;
    virtual void ShowText(const QString &text) = 0;
    virtual void SetMaximum(int value) = 0;
    virtual void SetPosition(int value) = 0;
    // The user pressed cancel since the last Start; kept after Close.
    virtual bool Cancelled() const = 0;
    virtual void Close() = 0;
};

class NullLinkProgress : public LinkProgress
{
public:
    void Start(const QString &, bool) override { cancelled = false; }
    void ShowText(const QString &) override {}
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
    bool Cancelled() const override { return cancelled; }
    void Close() override {}

    bool cancelled = false;
};
