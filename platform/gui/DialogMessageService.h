#pragma once
// Qt message boxes with the German captions and buttons.
#include "platform/MessageService.h"

class DialogMessageService : public MessageService
{
public:
    bool askYesNo(const QString &text) override;
    bool askYesNoDefaultNo(const QString &text) override;
    void showError(const QString &text) override;
    int showInfo(const QString &text) override;
    int askYesNoCancel(const QString &caption, const QString &text) override;
};
