/*
 * A group box whose radio buttons share one exclusive QButtonGroup. Each button's id is its
 * position in m_buttons and m_data, so the index, the id and the data stay in step. m_index
 * mirrors the selection, and ItemClicked fires both on the user's click and from SetItemIndex with
 * a valid index.
 */
#include "kora/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &name, const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent), m_layout(new QVBoxLayout(this)), m_group(new QButtonGroup(this))
{
    setObjectName(name);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_index = id;
        emit ItemClicked(id);
    });
}

void TRadioGroup::SetItems(const QStringList &items, const QList<QVariant> &data)
{
    // An item without a matching entry in `data` gets an invalid QVariant from value().
    for (QRadioButton *b : std::as_const(m_buttons))
        delete b;
    m_buttons.clear();
    m_data.clear();
    m_index = -1;
    for (int i = 0; i < items.size(); ++i)
        AddItem(items.at(i), data.value(i));
}

void TRadioGroup::AddItem(const QString &text, const QVariant &data)
{
    // Items are parts of the group, not components of their own: no object name.
    auto *b = new QRadioButton(text, this);
    // The id is the count before the append; for example, the third item gets id 2.
    m_group->addButton(b, int(m_buttons.size()));
    m_layout->addWidget(b);
    m_buttons.append(b);
    m_data.append(data);
}

QString TRadioGroup::ItemText(int i) const
{
    QRadioButton *b = m_buttons.value(i);
    return b ? b->text() : QString();
}

void TRadioGroup::SetItemText(int i, const QString &text)
{
    if (QRadioButton *b = m_buttons.value(i))
        b->setText(text);
}

int TRadioGroup::IndexOfData(const QVariant &data) const
{
    // With duplicate data the first matching item wins.
    for (int i = 0; i < m_data.size(); ++i)
        if (m_data.at(i) == data)
            return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= m_buttons.size()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is off
        // while every button is cleared. This path emits no ItemClicked.
        m_group->setExclusive(false);
        for (QRadioButton *b : std::as_const(m_buttons))
            b->setChecked(false);
        m_group->setExclusive(true);
        m_index = -1;
        return;
    }
    m_buttons.at(index)->setChecked(true);
    m_index = index;
    emit ItemClicked(index);
}
