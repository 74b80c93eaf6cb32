#pragma once
#include <QLoggingCategory>

// The program's start, jobs and editor ("hs.quillo").
Q_DECLARE_LOGGING_CATEGORY(lcQuillo)
