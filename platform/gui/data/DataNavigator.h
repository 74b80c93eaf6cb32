#pragma once
// The data navigator: buttons that move through a table and post or cancel its
// edit. Forms choose which buttons show; the hints are translatable as a list.
// Over a grid that edits through its model, the navigator runs the model's
// commands instead, so an inserted record is tracked and posted the model's way.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QToolButton;
class TAdsTableModel;
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit TDBNavigator(const QString &name, QWidget *parent = nullptr);

    void SetDataSet(TAdsTable *table);
    TAdsTable *DataSet() const { return m_table; }
    // Acts through the model and on its table; the buttons follow the model's row,
    // and moves, insert and refresh stay on while a record is edited (the model
    // posts it first). Post leaves the edit as a move does: an inserted record no
    // cell was changed in is dropped.
    void SetModel(TAdsTableModel *model);
    void SetVisibleButtons(const QList<Button> &buttons);
    QToolButton *ButtonWidget(Button b) const { return m_buttons.value(b); }

    // One hint per button, all ten, in the order of Button.
    QStringList Hints() const { return m_hints; }
    void SetHint(int n, const QString &hint);

    // Runs a button's action as a click does.
    void Click(Button b);
    // Enables the buttons for the table's state.
    void UpdateButtons();

signals:
    // Before the button's action runs.
    void BeforeAction(TDBNavigator::Button button);
    // After it ran (also the post of a Post click).
    void AfterAction(TDBNavigator::Button button);

private:
    void updateForModel();

    QPointer<TAdsTable> m_table;
    QPointer<TAdsTableModel> m_model;
    QList<QToolButton *> m_buttons;
    QStringList m_hints;
};
