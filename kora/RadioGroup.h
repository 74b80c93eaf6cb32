#pragma once
// A framed list of radio items, one selected at most; each item may carry data.
#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(const QString &name, const QString &caption, QWidget *parent = nullptr);

    void SetItems(const QStringList &items, const QList<QVariant> &data = {});
    void AddItem(const QString &text, const QVariant &data = QVariant());
    int Count() const { return int(m_buttons.size()); }
    QString ItemText(int i) const;
    void SetItemText(int i, const QString &text);
    QVariant ItemData(int i) const { return m_data.value(i); }
    // The item whose data equals `data`, or -1.
    int IndexOfData(const QVariant &data) const;
    QRadioButton *Button(int i) const { return m_buttons.value(i); }

    int ItemIndex() const { return m_index; }
    // Selects an item (-1: none) and reports it like the user's click.
    void SetItemIndex(int index);

signals:
    void ItemClicked(int index);

private:
    QVBoxLayout *m_layout;
    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
    QList<QVariant> m_data;
    int m_index = -1;
};
