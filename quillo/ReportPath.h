#pragma once
// A report named by folder and file in one text, as the command line, jobs and the
// editor give it. Jobs and scripts may name files in Windows form, so "\" separates
// folders as "/" does.
#include <QString>

namespace ReportPath {

// Up to and including the last "/" or "\" (each "\" given as "/"); empty without one.
QString Folder(const QString &path);
// What follows the last "/" or "\".
QString FileName(const QString &path);

} // namespace ReportPath
