#pragma once
// The editor's statement templates: lines where "#name" opens a section, "@name" an
// entry, and the lines after an entry up to the next "@" or "#" line are its body.
// Names are the characters after the mark, at most 100.
#include <QStringList>

#include <optional>

namespace CommandTemplates {

// The built-in templates (100 lines).
const QStringList &Builtin();

// Section names in order.
QStringList Sections(const QStringList &lines);
// Entry names of the first section whose name equals `section` exactly.
QStringList Entries(const QStringList &lines, const QString &section);
// The body of the first entry of any section whose name equals `entry` after key
// folding; nothing when there is none.
std::optional<QStringList> Body(const QStringList &lines, const QString &entry);

} // namespace CommandTemplates
