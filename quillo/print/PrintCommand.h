#pragma once
// Reading one print command line: arguments stand in fixed 1-based columns.
#include <QString>

namespace PrintCommand {

// 1-based, inclusive column range; what lies past the end is simply missing.
inline QString Cols(const QString &line, int from, int to)
{
    return line.mid(from - 1, to - from + 1);
}

// Line height in mm of a font size in points: 2.83 points to the mm, 1.3 spacing.
constexpr double LineHeightOf(int size)
{
    return size * 1.3 / 2.83;
}

} // namespace PrintCommand
