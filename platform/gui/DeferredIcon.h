#pragma once
// Standard icons that read their image files when first drawn. A style reads every
// size of an icon as soon as the icon is made, and the first image read loads every
// image-format plug-in; the extension buttons of menu and tool bars, hidden unless a
// bar overflows, and the tools of a window built but not shown yet (the editor behind
// a print file's preview) then read nothing.
#include <QIcon>
#include <QProxyStyle>

// The icon of style (the application's when null), read when first drawn.
QIcon DeferredStandardIcon(QStyle::StandardPixmap icon, QStyle *style = nullptr, const QStyleOption *option = nullptr,
                           const QWidget *widget = nullptr);

// The style Qt picked, handing out its standard icons deferred; the programs'
// application object installs it.
class DeferringIconStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
