#include "languagemenu.h"

#include "workbenchoutput.h"

#include "platform/language.h"
#include "platform/translate.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace LanguageMenu {

namespace {

// Keeps the entry of the language shown checked, in every window's menu:
// each hears of a switch as its widgets do.
class Checks : public QObject
{
public:
    explicit Checks(QActionGroup *group) : QObject(group), group(group) { show(); }

    void show()
    {
        for (QAction *action : group->actions())
            action->setChecked(action->data().toString() == Language::current());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            show();
        return QObject::eventFilter(watched, event);
    }

private:
    QActionGroup *const group;
};

QMenu *fill(QMenu *languages, QWidget *parent)
{
    languages->setObjectName(QStringLiteral("language_menu"));
    auto *group = new QActionGroup(languages);
    const struct
    {
        const char *name;
        const char *language;
    } entries[] = {{ChineseName, "zh"}, {EnglishName, "en"}};
    for (const auto &entry : entries) {
        QAction *action = languages->addAction(QString::fromUtf8(entry.name));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(entry.language));
        group->addAction(action);
    }
    auto *checks = new Checks(group);
    languages->installEventFilter(checks);
    QObject::connect(group, &QActionGroup::triggered, languages, [parent, checks](QAction *action) {
        if (Language::choose(action->data().toString()))
            return;
        checks->show();
        WorkbenchOutput::showNotice(parent, translate("LanguageMenu", "提示"),
                                    translate("LanguageMenu", "英文界面无法载入，仍显示中文。"));
    });
    return languages;
}

} // namespace

QMenu *addTo(QMenu *menu, QWidget *parent)
{
    return fill(menu->addMenu(QString::fromUtf8(Title)), parent);
}

QMenu *addTo(QMenuBar *bar, QWidget *parent)
{
    return fill(bar->addMenu(QString::fromUtf8(Title)), parent);
}

} // namespace LanguageMenu
