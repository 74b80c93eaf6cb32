#pragma once
// A folder field: the path as text and a button that opens the folder chooser.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TDirEdit : public QWidget
{
    Q_OBJECT
public:
    // `mayCreate`: the chooser lets the user make new folders.
    explicit TDirEdit(const QString &dialogText = QString(), QWidget *parent = nullptr, bool mayCreate = false);

    QString Text() const;
    void SetText(const QString &text);
    QLineEdit *Edit() const { return m_edit; }
    QToolButton *Button() const { return m_button; }
    // The folder the chooser starts in when the field is empty.
    void SetInitialDir(const QString &dir) { m_initialDir = dir; }

signals:
    void Changed();

private:
    void Browse();

    QLineEdit *m_edit;
    QToolButton *m_button;
    QString m_dialogText;
    QString m_initialDir;
    bool m_mayCreate;
};
