#pragma once
// What the units of the main form share: the progress that feeds its status labels
// and the lock of one run at a time.
#include "tabwick/TableTool.h"
#include "tabwick/ops/RunProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

// The status labels show what the operations tell; between records window events
// run, so the abort button and the menus stay usable.
class TFormTableTool::FormProgress : public TRunProgress
{
public:
    explicit FormProgress(TFormTableTool &form) : m_form(form) {}
    void ShowTable(const QString &table) override { m_form.LabelDatenbank->setText(table); }
    void ShowAction(const QString &text) override { m_form.LabelAktion->setText(text); }
    void ShowError(const QString &text) override { m_form.LabelError->setText(text); }
    bool Aborted() override
    {
        QCoreApplication::processEvents();
        return m_form.AbortFlag;
    }

private:
    TFormTableTool &m_form;
};

// One run at a time: the start buttons and the function choice are locked while a
// function runs (questions included); a close asked for meanwhile follows its end.
class TFormTableTool::RunLock
{
public:
    explicit RunLock(TFormTableTool &form) : m_form(form)
    {
        m_form.m_running = true;
        m_form.UpdateStartButtons();
    }
    ~RunLock()
    {
        m_form.m_running = false;
        m_form.UpdateStartButtons();
        if (m_form.m_closeAfterRun) {
            QPointer<TFormTableTool> form(&m_form);
            QTimer::singleShot(0, &m_form, [form] {
                if (form)
                    form->close();
            });
        }
    }

private:
    TFormTableTool &m_form;
};

