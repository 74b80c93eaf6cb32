#pragma once
// A style's standard icon that reads its image files when it is first drawn. The
// style reads every size of an icon as soon as the icon is made, which is most of the
// cost of building a window with tool buttons; a window built but not shown yet (the
// editor behind a print file's preview) then reads nothing.
#include <QIcon>
#include <QStyle>

QIcon DeferredStandardIcon(QStyle::StandardPixmap icon);
