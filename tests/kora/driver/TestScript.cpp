/*
 * The script file named by the environment variable is read, split into lines, and handed to a
 * TTestScript parented to the main window, which runs one step each time Next is called from the
 * event loop. Next skips blank and "#" lines, looks up the step's object by window/child name,
 * retries every 50 ms until the find timeout, and schedules the following Next before running the
 * current step. That early scheduling lets a modal dialog's own event loop carry on with the
 * script. m_blocked, m_open and m_resumeDepth hold later steps back until the step that should
 * return first has done so. Any failure prints "script:" to standard error and exits the event
 * loop with status 3.
 */
#include "driver/TestScript.h"

#include "kora/Main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Counted from the last step that ran (m_waiting restarts at each step), or from construction for
// the first step.
constexpr int kFindTimeoutMs = 30000;

class TTestScript : public QObject
{
public:
    explicit TTestScript(const QStringList &steps) : m_steps(steps) { m_waiting.start(); }

    void Next()
    {
        // Retries every 10 ms while a non-open step is still inside run, for example in a message
        // box's loop, or while more open steps are still running than the depth a "finish" step
        // recorded.
        if (m_blocked || m_open > m_resumeDepth) {
            QTimer::singleShot(10, this, [this] { Next(); });
            return;
        }
        while (m_index < m_steps.size() && (m_steps.at(m_index).trimmed().isEmpty() || m_steps.at(m_index).startsWith('#')))
            ++m_index;
        if (m_index >= m_steps.size())
            return;
        const QString line = m_steps.at(m_index).trimmed();
        // Splits on single spaces into command, path and everything after as rest; for "echo",
        // path is the first word of the text.
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString path = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        QObject *target = nullptr;
        if (command != QLatin1String("echo") && command != QLatin1String("wait-input")) {
            target = find(path);
            if (!target) {
                if (m_waiting.elapsed() > kFindTimeoutMs)
                    return fail(QStringLiteral("not found: ") + path);
                QTimer::singleShot(50, this, [this] { Next(); });
                return;
            }
        }
        // Moved past this step before running it, so a Next called from a dialog's nested loop
        // takes the following step rather than this one again.
        ++m_index;
        m_waiting.restart();
        // Scheduled first: an "open" step's dialog runs the following steps.
        QTimer::singleShot(0, this, [this] { Next(); });
        const bool open = command == QLatin1String("open");
        // Steps after "finish" wait until the open step that owns the dialog has returned: one
        // open leaves m_open at 1, so the recorded depth is 0.
        if (command == QLatin1String("finish"))
            m_resumeDepth = m_open - 1;
        // Non-open steps block further steps until they return; open steps must not, because their
        // dialog runs the next steps.
        m_blocked = !open;
        m_open += open ? 1 : 0;
        if (!run(command, target, path, rest))
            fail(QStringLiteral("cannot do: ") + line);
        m_open -= open ? 1 : 0;
        // When the waited-for open step returns (m_open 0 <= depth 0), the hold is lifted.
        if (open && m_open <= m_resumeDepth)
            m_resumeDepth = INT_MAX;
        m_blocked = false;
    }

private:
    // The first segment must match a visible widget's objectName, and the first such widget with a
    // match wins; the remainder is looked up with findChild among all its descendants, and an
    // empty remainder returns the window itself.
    static QObject *find(const QString &path)
    {
        const QString window = path.section(QLatin1Char('/'), 0, 0);
        const QString child = path.section(QLatin1Char('/'), 1);
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() != window || !w->isVisible())
                continue;
            if (child.isEmpty())
                return w;
            if (QObject *c = w->findChild<QObject *>(child))
                return c;
        }
        return nullptr;
    }

    // Returns false when the target has the wrong type, is disabled, or a row or file is unusable,
    // so the caller fails the step.
    bool run(const QString &command, QObject *target, const QString &path, const QString &rest)
    {
        if (command == QLatin1String("trigger") || command == QLatin1String("open") || command == QLatin1String("finish")) {
            if (auto *a = qobject_cast<QAction *>(target); a && a->isEnabled())
                a->trigger();
            else if (auto *b = qobject_cast<QAbstractButton *>(target); b && b->isEnabled())
                b->click();
            else
                return false;
            return true;
        }
        if (command == QLatin1String("set")) {
            if (auto *e = qobject_cast<QLineEdit *>(target)) {
                e->setText(rest);
                // setText alone does not emit textEdited, so the signal is emitted by hand to run
                // the handlers that typing would.
                emit e->textEdited(rest);
            } else if (auto *c = qobject_cast<QComboBox *>(target)) {
                // A non-numeric rest converts to index 0.
                c->setCurrentIndex(rest.toInt());
            } else if (auto *t = qobject_cast<QTabWidget *>(target)) {
                t->setCurrentIndex(rest.toInt());
            } else {
                return false;
            }
            return true;
        }
        if (command == QLatin1String("select")) {
            auto *v = qobject_cast<QTableView *>(target);
            if (!v || !v->model() || rest.toInt() >= v->model()->rowCount())
                return false;
            const QModelIndex index = v->model()->index(rest.toInt(), 0);
            v->setCurrentIndex(index);
            // Emitting pressed runs the handlers a mouse click would; setCurrentIndex alone does
            // not emit it.
            emit v->pressed(index);
            return true;
        }
        if (command == QLatin1String("dump")) {
            auto *v = qobject_cast<QTableView *>(target);
            // Opening with WriteOnly replaces any earlier content of the file.
            QFile f(rest);
            if (!v || !v->model() || !f.open(QIODevice::WriteOnly))
                return false;
            const QAbstractItemModel *m = v->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                f.write((cells.join(QLatin1Char('|')) + QLatin1Char('\n')).toUtf8());
            }
            return true;
        }
        if (command == QLatin1String("echo")) {
            std::fputs(qPrintable(path + (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest) + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
            return true;
        }
        if (command == QLatin1String("wait-input")) {
            std::string line;
            // Blocks the GUI thread until a line or end of input arrives; the line itself is
            // discarded.
            std::getline(std::cin, line);
            return true;
        }
        return false;
    }

    void fail(const QString &why)
    {
        std::fprintf(stderr, "script: %s\n", qPrintable(why));
        // Moving the index to the end makes any Next still scheduled return at once.
        m_index = int(m_steps.size());
        QCoreApplication::exit(3);
    }

    QStringList m_steps;
    int m_index = 0;
    bool m_blocked = false;
    int m_open = 0;          // "open" steps on the stack
    int m_resumeDepth = INT_MAX; // after "finish": steps wait while more "open" steps run
    QElapsedTimer m_waiting;
};

} // namespace

void StartTestScript(TFormMain &main)
{
    const QString file = qEnvironmentVariable(kTestScriptEnv);
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "script: cannot read %s\n", qPrintable(file));
        return;
    }
    // Lines may keep a trailing '\r', which Next removes when it trims each step.
    auto *script = new TTestScript(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')));
    // Parented to the main window, so the script is deleted along with it.
    script->setParent(&main);
    QTimer::singleShot(0, script, [script] { script->Next(); });
}
