#pragma once
// Icons of commands: the desktop theme's icon of the freedesktop name (edit-cut,
// document-save, go-next, ...), as every other program on the desktop shows it.
// Without a theme that has it: a drawn icon of our own for cut, copy and paste
// (the style has none), else the style's standard icon.
#include <QIcon>
#include <QStyle>

QIcon ActionIcon(const QString &themeName, QStyle::StandardPixmap styleFallback = QStyle::SP_CustomBase);
