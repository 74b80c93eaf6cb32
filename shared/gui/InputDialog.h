#pragma once
// The general input dialog: a caption, a header text and one to four labelled rows,
// each a text field or a date field with a calendar button. Callers fill the fields,
// call ExecuteInputs and read the same fields back.
//
//     dlg.ResetInputs(); dlg.CaptionText = ...; dlg.InputCount = 2; ...
//     if (dlg.ExecuteInputs()) use(dlg.InputValue[1], dlg.InputDate[1]);
#include "shared/InputFields.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QAbstractButton;

// A date field that may be empty: a line edit for "dd.mm.yyyy" and a calendar button.
class TDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TDateEdit(bool calendarAsDialog, QWidget *parent = nullptr);

    // 0 clears the field.
    void SetDate(double date);
    // The date of the text; 0 when it is empty. ok is false for a text that is no date.
    double Date(bool *ok = nullptr) const;
    QString Text() const;
    void SetText(const QString &text);
    QLineEdit *Edit() const { return m_edit; }
    QToolButton *Button() const { return m_button; }

private:
    void ShowCalendar();

    QLineEdit *m_edit;
    QToolButton *m_button;
    bool m_calendarAsDialog;
};

class TFormInputx : public QDialog, public TInputFields
{
    Q_OBJECT
public:
    // Quillo: flat buttons, the window reads Enter and Escape before its controls.
    // Kora: push buttons "OK" (default) and "Abbruch" (cancel), Arial, translated texts.
    enum class Variant { Quillo, Kora };

    explicit TFormInputx(Variant variant = Variant::Quillo, QWidget *parent = nullptr);

    Variant FormVariant() const { return m_variant; }

    void ResetInputs();
    bool ExecuteInputs();

    // Kora's step that puts the form's texts into the current language before it is
    // shown; the language files fill it.
    static std::function<void(QWidget *)> TranslateHook;

    QLabel *LabelKopf = nullptr;
    QLabel *Labels[5] = {};
    QLineEdit *Edits[5] = {};
    TDateEdit *DateEdits[5] = {};
    QAbstractButton *BtOk = nullptr;
    QAbstractButton *BtAbbruch = nullptr;

public slots:
    void BtOkClick();
    void BtAbbruchClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void ShowRow(int i);

    Variant m_variant;
};
