/*
 * Clears the dialog data back to one blank row before a caller fills it.
 */
#include "shared/InputFields.h"

void TInputFields::ResetFields()
{
    CaptionText.clear();
    HeaderText.clear();
    InputCount = 1;
    for (int i = 1; i <= 4; ++i) {
        InputLabel[i].clear();
        InputValue[i].clear();
        InputDate[i] = 0;
        InputIsDate[i] = false;
    }
}
