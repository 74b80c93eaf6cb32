#pragma once
// Program folder and file lookup. Paths use "/"; folders returned here end in "/".
#include "platform/Result.h"

#include <QString>

namespace Paths {

// Environment variable that points a program at another program folder (tests).
inline constexpr const char *kProgramDirEnv = "HEATSERVICE_PROGRAM_DIR";

// The folder of the running executable (or the override), ending in "/".
QString programDir();
// For tests and tools: fixes the program folder for this process.
void setProgramDir(const QString &dir);

// Appends "/" unless the folder is empty or already ends with one.
QString withSlash(const QString &dir);

// The entry `name` in `dir` regardless of case (files from Windows installations
// differ in case). Returns the existing path, or dir + name when none exists.
QString findNoCase(const QString &dir, const QString &name);
// Like findNoCase, for a name that must be unambiguous: two or more entries whose
// names differ only in case (Linux allows them; a Windows installation would not)
// are an error that names them all, as they are spelt.
Result<QString> findUniqueNoCase(const QString &dir, const QString &name);
// Like findNoCase, but `relative` may hold folders ("report/KSM.QVR"); each
// component is matched without regard to case.
QString resolveNoCase(const QString &base, const QString &relative);
// Whether findNoCase found an existing entry.
bool existsNoCase(const QString &dir, const QString &name);

} // namespace Paths
