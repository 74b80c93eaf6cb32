/*
 * Builds the general input dialog and its date field. The constructor creates four rows, each with
 * a label, a text field and a TDateEdit. ShowRow then makes either the text field or the date
 * field visible, according to InputIsDate. ExecuteInputs copies the TInputFields values into the
 * widgets, runs the dialog modally and, on acceptance, copies the widgets back. BtOkClick refuses
 * to accept while a visible date row holds text that is no date. TDateEdit keeps its date as text
 * and turns it into a date value only when asked, through ParseDateTime.
 */
#include "shared/gui/InputDialog.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/DateValue.h"
#include "platform/MessageService.h"
#include "platform/RegionalFormats.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Shared by all dialogs and empty here; FormShow calls it only when it holds a function.
std::function<void(QWidget *)> TFormInputx::TranslateHook;

// ---- date field

TDateEdit::TDateEdit(bool calendarAsDialog, QWidget *parent)
    : QWidget(parent), m_calendarAsDialog(calendarAsDialog)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    m_edit = new QLineEdit(this);
    // Ten characters, the length of "dd.mm.yyyy".
    m_edit->setMaxLength(10);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(m_edit, 1);
    lay->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &TDateEdit::ShowCalendar);
}

void TDateEdit::SetDate(double date)
{
    m_edit->setText(date == 0 ? QString() : RegionalFormats::instance().formatDate(date));
}

double TDateEdit::Date(bool *ok) const
{
    if (ok)
        *ok = true;
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty())
        return 0;
    // ParseDateTime throws for an impossible day such as 31.02; that and a text without a point
    // both end below with ok false.
    try {
        // A date needs its points; a bare number would read as a time.
        if (text.contains(QLatin1Char('.')))
            return std::floor(ParseDateTime(text));
    } catch (const EConvertError &) {
    }
    if (ok)
        *ok = false;
    return 0;
}

QString TDateEdit::Text() const
{
    return m_edit->text();
}

void TDateEdit::SetText(const QString &text)
{
    m_edit->setText(text);
}

void TDateEdit::ShowCalendar()
{
    QDialog popup(this, m_calendarAsDialog ? Qt::Dialog : Qt::Popup);
    popup.setWindowTitle(QStringLiteral("Datum wählen"));
    auto *lay = new QVBoxLayout(&popup);
    lay->setContentsMargins(2, 2, 2, 2);
    auto *cal = new QCalendarWidget(&popup);
    cal->setFirstDayOfWeek(Qt::Monday);
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    cal->setWeekdayTextFormat(Qt::Saturday, weekend);
    cal->setWeekdayTextFormat(Qt::Sunday, weekend);
    bool ok = false;
    const double current = Date(&ok);
    // An empty field (0 with ok true) or one that is no date opens the calendar on today.
    cal->setSelectedDate(ok && current != 0 ? DateValue::toDate(current) : QDate::currentDate());
    lay->addWidget(cal);
    // Only activation, a double-click or Return on a day, accepts; closing the popup any other way
    // rejects and leaves the field as it was.
    connect(cal, &QCalendarWidget::activated, &popup, &QDialog::accept);
    if (!m_calendarAsDialog)
        popup.move(mapToGlobal(QPoint(0, height())));
    if (popup.exec() == QDialog::Accepted)
        SetDate(DateValue::fromDate(cal->selectedDate()));
}

// ---- dialog

TFormInputx::TFormInputx(Variant variant, QWidget *parent) : QDialog(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("FormInputx"));
    setWindowTitle(QStringLiteral("Input"));
    if (variant == Variant::Kora)
        setFont(QFont(QStringLiteral("Arial"), 9));

    auto *outer = new QVBoxLayout(this);
    LabelKopf = new QLabel(this);
    LabelKopf->setObjectName(QStringLiteral("LabelKopf"));
    LabelKopf->setWordWrap(true);
    LabelKopf->setMinimumSize(289, 45);
    LabelKopf->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addWidget(LabelKopf);

    // Rows use indices 1 to 4; element 0 of each array stays null.
    for (int i = 1; i <= 4; ++i) {
        auto *row = new QHBoxLayout;
        Labels[i] = new QLabel(this);
        Labels[i]->setObjectName(QStringLiteral("Label%1").arg(i));
        Labels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Labels[i]->setFixedWidth(100);
        Edits[i] = new QLineEdit(this);
        Edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i));
        Edits[i]->setFixedWidth(180);
        // Kora shows the calendar as a dialog, Quillo as a popup.
        DateEdits[i] = new TDateEdit(variant == Variant::Kora, this);
        DateEdits[i]->setObjectName(QStringLiteral("DateEdit%1").arg(i));
        DateEdits[i]->setFixedWidth(125);
        // The label's shortcut focuses the row's text field; ShowRow moves it to the date field's
        // line edit for date rows.
        Labels[i]->setBuddy(Edits[i]);
        row->addWidget(Labels[i]);
        row->addWidget(Edits[i]);
        row->addWidget(DateEdits[i]);
        row->addStretch(1);
        outer->addLayout(row);
    }
    outer->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Quillo's tool buttons are no default button; the event filter installed below handles Enter
    // and Escape.
    if (variant == Variant::Quillo) {
        auto *cancel = new QToolButton(this);
        cancel->setAutoRaise(true);
        cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        cancel->setToolTip(QStringLiteral("Abbruch"));
        auto *ok = new QToolButton(this);
        ok->setAutoRaise(true);
        ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        ok->setToolTip(QStringLiteral("OK"));
        BtAbbruch = cancel;
        BtOk = ok;
    } else {
        auto *ok = new QPushButton(QStringLiteral("OK"), this);
        // For Kora, QDialog's own key handling presses OK on Enter and rejects on Escape.
        ok->setDefault(true);
        ok->setAutoDefault(true);
        BtOk = ok;
        BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    }
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    buttons->addWidget(BtAbbruch);
    buttons->addWidget(BtOk);
    outer->addLayout(buttons);
    connect(BtOk, &QAbstractButton::clicked, this, &TFormInputx::BtOkClick);
    connect(BtAbbruch, &QAbstractButton::clicked, this, &TFormInputx::BtAbbruchClick);

    if (variant == Variant::Quillo) {
        // The window reads Enter and Escape before its controls.
        for (QWidget *w : findChildren<QWidget *>())
            w->installEventFilter(this);
        installEventFilter(this);
    }
    ResetInputs();
}

void TFormInputx::ResetInputs()
{
    // The widgets are cleared in addition to ResetFields from TInputFields, so a reused dialog
    // shows no text from its last run.
    ResetFields();
    for (int i = 1; i <= 4; ++i) {
        Edits[i]->clear();
        DateEdits[i]->SetText(QString());
    }
}

void TFormInputx::ShowRow(int i)
{
    Labels[i]->setText(InputLabel[i]);
    Labels[i]->setVisible(true);
    if (InputIsDate[i]) {
        DateEdits[i]->SetDate(InputDate[i]);
        DateEdits[i]->setVisible(true);
        Edits[i]->setVisible(false);
        Labels[i]->setBuddy(DateEdits[i]->Edit());
    } else {
        Edits[i]->setText(InputValue[i]);
        Edits[i]->setVisible(true);
        DateEdits[i]->setVisible(false);
        Labels[i]->setBuddy(Edits[i]);
    }
}

bool TFormInputx::ExecuteInputs()
{
    setWindowTitle(CaptionText);
    LabelKopf->setText(HeaderText);
    // Row 1 is always shown, even with InputCount 0. Rows 2 to 4 are hidden first and then shown
    // up to InputCount, so InputCount 2 shows rows 1 and 2.
    ShowRow(1);
    for (int i = 2; i <= 4; ++i) {
        Labels[i]->setVisible(false);
        Edits[i]->setVisible(false);
        DateEdits[i]->setVisible(false);
    }
    for (int i = 2; i <= 4 && i <= InputCount; ++i)
        ShowRow(i);
    // Sizes the window to the rows now visible.
    adjustSize();
    if (exec() != QDialog::Accepted)
        return false;
    // All four rows are read back, hidden ones too; a date row gives both its date and its text.
    for (int i = 1; i <= 4; ++i) {
        if (InputIsDate[i]) {
            InputDate[i] = DateEdits[i]->Date();
            InputValue[i] = DateEdits[i]->Text();
        } else {
            InputValue[i] = Edits[i]->text();
        }
    }
    return true;
}

void TFormInputx::BtOkClick()
{
    // A date row holds a date or nothing; a typing slip is said, not passed on.
    for (int i = 1; i <= 4; ++i) {
        // Only shown date rows are checked; hidden date fields never block OK.
        if (!DateEdits[i]->isVisible())
            continue;
        bool ok = false;
        const double d = DateEdits[i]->Date(&ok);
        if (!ok) {
            MessageService::instance().showError(QStringLiteral("Ungültiges Datum: ") + DateEdits[i]->Text());
            DateEdits[i]->Edit()->setFocus();
            return;
        }
        // Rewrites the text in the regional date format, e.g. "7.3.01" becomes the regional form
        // of 7 March 2001; an empty field gives 0 and stays empty. ExecuteInputs later reads this
        // text into InputValue.
        DateEdits[i]->SetDate(d);
    }
    accept();
}

void TFormInputx::BtAbbruchClick()
{
    reject();
}

void TFormInputx::FormShow()
{
    if (m_variant == Variant::Kora && TranslateHook)
        TranslateHook(this);
    if (InputIsDate[1])
        DateEdits[1]->Edit()->setFocus();
    else
        Edits[1]->setFocus();
}

void TFormInputx::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base handler, so the widgets are shown when FormShow sets the focus.
    FormShow();
}

bool TFormInputx::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both keys are consumed, so the focused control never receives them; Enter goes through
        // the same date check as the OK button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtOkClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            BtAbbruchClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
