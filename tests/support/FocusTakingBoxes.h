#pragma once
// Recorded error boxes that take the focus while they are shown and give it back to
// the window that had it, as real ones do: a cell editor losing the focus to the box
// reacts as it would on the screen.
#include "platform/MessageService.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

struct FocusTakingBoxes : RecordingMessageService
{
    void showError(const QString &text) override
    {
        RecordingMessageService::showError(text);
        QWidget *before = QApplication::activeWindow();
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        (void)QTest::qWaitForWindowActive(&box);
        box.close();
        if (before) {
            before->activateWindow();
            (void)QTest::qWaitForWindowActive(before);
        }
    }
};
