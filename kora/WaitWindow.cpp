#include "kora/WaitWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QScreen>

Q_LOGGING_CATEGORY(lcWait, "hs.kora.wait")

namespace {

constexpr int kMargin = 16;
constexpr int kTextWidth = 420;

} // namespace

TWaitWindow::TWaitWindow() : m_store(this)
{
    setObjectName(QStringLiteral("FormWarten"));
    setTitle(QStringLiteral("Kora"));
    // Above the program's windows, without taking the keyboard from them.
    setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
             | Qt::WindowDoesNotAcceptFocus);
}

QString TWaitWindow::TextFor(const QString &what)
{
    return QStringLiteral("Kora wartet auf %1, die ein anderes Programm benutzt …\n"
                          "Es geht weiter, sobald das andere Programm sie freigibt.")
        .arg(what);
}

void TWaitWindow::waitBegins(const QString &what)
{
    m_text = TextFor(what);
    qCInfo(lcWait).noquote() << "shown:" << m_text;
    const QFontMetrics metrics(QGuiApplication::font());
    const QRect text = metrics.boundingRect(QRect(0, 0, kTextWidth, 10000), Qt::TextWordWrap, m_text);
    resize(text.width() + 2 * kMargin, text.height() + 2 * kMargin);
    // Over the window the user works in, else in the middle of the screen.
    QWindow *over = QGuiApplication::focusWindow();
    setTransientParent(over);
    QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = over ? over->geometry() : screen ? screen->availableGeometry() : QRect();
    if (area.isValid())
        setPosition(area.center() - QPoint(width() / 2, height() / 2));
    show();
    paintNow();
}

void TWaitWindow::waitGoesOn()
{
    paintNow();
}

void TWaitWindow::waitEnds(bool got)
{
    qCInfo(lcWait) << "closed:" << (got ? "got it" : "given up");
    hide();
    setTransientParent(nullptr);
}

void TWaitWindow::exposeEvent(QExposeEvent *)
{
    if (isExposed())
        paintNow();
}

// Painted and flushed at once, exposed or not: before the window system's first
// expose reaches Qt (after the wait) the window may already be on the screen.
void TWaitWindow::paintNow()
{
    if (!isVisible())
        return;
    const QRect rect(QPoint(), size());
    m_store.resize(rect.size());
    m_store.beginPaint(rect);
    {
        QPainter p(m_store.paintDevice());
        const QPalette palette = QGuiApplication::palette();
        p.fillRect(rect, palette.window());
        p.setPen(palette.windowText().color());
        p.setFont(QGuiApplication::font());
        p.drawText(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::TextWordWrap | Qt::AlignVCenter, m_text);
    }
    m_store.endPaint();
    m_store.flush(rect);
}
