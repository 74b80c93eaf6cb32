#pragma once
// The small window that says what Kora waits for while another program holds a
// table or the data folder's change lock (AdsWait). It is shown and repainted from
// inside the wait, the engine's busy handler included, where no event may be
// processed (that would run timers and input into the tables): so it is a plain
// window that paints itself straight into its backing store.
#include "platform/tables/AdsWait.h"

#include <QBackingStore>
#include <QWindow>

class TWaitWindow : public QWindow, public AdsWaitObserver
{
    Q_OBJECT
public:
    TWaitWindow();

    // What the window says, also after it was closed.
    QString Text() const { return m_text; }
    static QString TextFor(const QString &what);

    void waitBegins(const QString &what) override;
    void waitGoesOn() override;
    void waitEnds(bool got) override;

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    void paintNow();

    QBackingStore m_store;
    QString m_text;
};
