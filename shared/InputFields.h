#pragma once
// The data of the general input dialog (shared/gui/InputDialog.h), kept apart from the
// window so headless callers (report runs without a window) can answer it themselves.
#include <QString>

// Rows indexed 1..4 (index 0 unused).
struct TInputFields
{
    QString CaptionText;
    QString HeaderText;
    int InputCount = 1;
    QString InputLabel[5];
    QString InputValue[5];
    double InputDate[5] = {0, 0, 0, 0, 0}; // days since 30.12.1899; 0 = no date
    bool InputIsDate[5] = {false, false, false, false, false};

    void ResetFields();
};
