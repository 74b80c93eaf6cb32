/*
 * DeferredIconEngine stands in for a style's standard icon and asks the style for the real icon
 * only on first use through Icon(), then keeps it in m_icon. Every painting, sizing and naming
 * call forwards to that icon. DeferringIconStyle sends the standard icons below SP_CustomBase
 * through DeferredStandardIcon and passes the others straight to its base style.
 */
#include "platform/gui/DeferredIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(QStyle::StandardPixmap which, QStyle *style, const QStyleOption *option, const QWidget *widget,
                       const QIcon &loaded = QIcon())
        : m_which(which), m_style(style), m_widget(const_cast<QWidget *>(widget)), m_icon(loaded)
    {
        // The option is copied by value as a plain QStyleOption; a null option stays empty and is
        // passed on as null.
        if (option)
            m_option = *option;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The logical size is the pixel size divided by the scale: 64×64 at scale 2 asks for a
        // 32×32 icon at ratio 2.
        return Icon().pixmap(scale > 0 ? size / scale : size, scale > 0 ? scale : 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // Qt's standard icons are never empty: asking must not read them.
    bool isNull() override { return m_which >= QStyle::SP_CustomBase ? Icon().isNull() : false; }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    // A clone carries the icon already loaded, so it does not ask the style again.
    QIconEngine *clone() const override
    {
        return new DeferredIconEngine(m_which, m_style, m_option ? &*m_option : nullptr, m_widget, m_icon);
    }

private:
    const QIcon &Icon()
    {
        // An empty result is asked for again on the next use, since m_icon stays null.
        if (m_icon.isNull()) {
            // The QPointer turns null once the given style is deleted; the application's current
            // style is used then.
            QStyle *style = m_style ? m_style.data() : QApplication::style();
            if (style)
                m_icon = style->standardIcon(m_which, m_option ? &*m_option : nullptr, m_widget);
        }
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    QPointer<QStyle> m_style;
    // The layout direction of some icons follows them. Of an option only its common
    // part is kept: that is all a style's standard icons look at.
    std::optional<QStyleOption> m_option;
    QPointer<QWidget> m_widget;
    QIcon m_icon;
};

} // namespace

QIcon DeferredStandardIcon(QStyle::StandardPixmap icon, QStyle *style, const QStyleOption *option, const QWidget *widget)
{
    return QIcon(new DeferredIconEngine(icon, style, option, widget));
}

QIcon DeferringIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                       const QWidget *widget) const
{
    // A style's own additions may be empty, and an empty icon lays out differently.
    if (standardIcon >= SP_CustomBase)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // baseStyle() is the wrapped style, so the deferred engine asks it directly and never comes
    // back through this proxy.
    return DeferredStandardIcon(standardIcon, baseStyle(), option, widget);
}
