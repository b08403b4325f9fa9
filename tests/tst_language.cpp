// The language switch: the chooser and both workbenches, with the emulated
// programmers connected and work typed in, switched to English from their
// menus show no Chinese text and keep the work; switched back they show
// exactly what they showed before. Plus where the windows' language comes
// from: the operator's setting, else the locale.
#include "app/mainwindow.h"
#include "cjktext.h"
#include "emulators/emulatedvireo.h"
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/appsettings.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "platform/language.h"
#include "records/recordsview.h"
#include "update/updatesettings.h"
#include "widgets/downloadwindows.h"
#include "widgets/languagemenu.h"
#include "widgets/workbenchupdates.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a window shows: its texts, and the operator's data (typed values,
// choices, the views' contents), each under the widget and property.
struct Shown
{
    // Keys read as window, widget and property, such as "Zelko/openOrClosePbt.text". QMap keeps
    // them sorted, so keys() of two readings can be compared as plain lists.
    QMap<QString, QString> texts;
    // Kept apart from the texts because the rules differ: a text may change with the language and
    // must only return on switching back, while these values must also stay the same in English.
    QMap<QString, QString> data;
};

// Shown the same in either language (the language menu's own names).
bool sameInBothLanguages(const QString &text)
{
    // The whole text has to match, so a longer text that merely contains the Chinese name is still
    // reported as Chinese.
    return text == QString::fromUtf8(LanguageMenu::Title) ||
           text == QString::fromUtf8(LanguageMenu::ChineseName);
}

// The name has to be the same in every reading of one object. Two objects with the same name in
// one window share a key, and the one collected last wins.
QString nameOf(const QObject *object)
{
    const QString name = object->objectName();
    if (!name.isEmpty())
        return name;
    // An unnamed object is told by class and address, which holds only while it lives. If a switch
    // destroyed and remade it, the old key would be missing from the next reading and a new one
    // would appear.
    return QString::fromLatin1(object->metaObject()->className()) +
           QString::asprintf("@%p", static_cast<const void *>(object));
}

// Actions are not widgets, so the widget search in collect() does not find them; they are read
// here through their menu. A submenu is a widget of its own and comes with its own key.
void collectMenu(const QString &key, const QMenu *menu, Shown *shown)
{
    shown->texts[key + ".title"] = menu->title();
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString at = key + "/" + nameOf(action);
        shown->texts[at + ".text"] = action->text();
        // Without a tooltip of its own, an action returns one made from its text, so this entry is
        // there for each action that is not a separator.
        shown->texts[at + ".toolTip"] = action->toolTip();
        // The language entries' checks tell the language, not the work.
        if (menu->objectName() != QLatin1String("language_menu"))
            shown->data[at + ".checked"] = action->isChecked() ? "1" : "0";
    }
}

// Every widget of the window, shown or on a page not shown now.
Shown collect(QWidget *window)
{
    // findChildren() goes down through all levels but leaves out the window itself, hence the
    // prepend. Dialogs and menus parented to the window are found too, and their keys begin with
    // this window's name, not their own.
    Shown shown;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : qAsConst(widgets)) {
        const QString key = nameOf(window) + "/" + nameOf(w);
        // True for menus and child dialogs as well as the window being read, since each of them is
        // a window to Qt.
        if (w->isWindow())
            shown.texts[key + ".windowTitle"] = w->windowTitle();
        // Recorded only when there is one, so a tooltip that appears or vanishes on a switch
        // changes the set of keys and not just a value.
        if (!w->toolTip().isEmpty())
            shown.texts[key + ".toolTip"] = w->toolTip();
        // The first cast that fits decides what is read. A widget of no listed class gives only
        // its window title and tooltip, so a new kind of widget with texts needs a branch here.
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            shown.texts[key + ".text"] = button->text();
            if (button->isCheckable())
                shown.data[key + ".checked"] = button->isChecked() ? "1" : "0";
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            shown.texts[key + ".text"] = label->text();
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            shown.texts[key + ".title"] = box->title();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Model names, rates and port names: names, not texts.
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // The joined list shows entries lost, added or reordered. The current choice is stored
            // beside it, because a combo refilled on a switch could have the same items and yet
            // have fallen back to another one.
            shown.data[key + ".items"] = items.join('|');
            shown.data[key + ".current"] = combo->currentText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // One widget feeds both maps: what is typed must survive the switch, while the
            // placeholder is a text to be translated.
            shown.data[key + ".text"] = edit->text();
            shown.texts[key + ".placeholder"] = edit->placeholderText();
        } else if (auto *view = qobject_cast<QPlainTextEdit *>(w)) {
            // The log and the EEPROM text: what was written stays as written.
            shown.data[key + ".plainText"] = view->toPlainText();
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            // The number is taken and not the displayed string, so a prefix or suffix is not part
            // of the reading.
            shown.data[key + ".value"] = QString::number(spin->value());
        } else if (auto *table = qobject_cast<QTableWidget *>(w)) {
            // A column without a header item, like a cell without an item below, returns null and
            // leaves no key.
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem *item = table->horizontalHeaderItem(c))
                    shown.texts[key + QString(".header%1").arg(c)] = item->text();
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (const QTableWidgetItem *item = table->item(r, c))
                        shown.texts[key + QString(".cell%1,%2").arg(r).arg(c)] = item->text();
        } else if (auto *menu = qobject_cast<QMenu *>(w)) {
            collectMenu(key, menu, &shown);
        }
    }
    return shown;
}

Shown collect(const QList<QWidget *> &windows)
{
    // Each key begins with its window's name, which keeps the windows apart in the merged maps.
    // Two windows with the same name would overwrite each other's entries.
    Shown all;
    for (QWidget *window : windows) {
        const Shown one = collect(window);
        for (auto it = one.texts.begin(); it != one.texts.end(); ++it)
            all.texts.insert(it.key(), it.value());
        for (auto it = one.data.begin(); it != one.data.end(); ++it)
            all.data.insert(it.key(), it.value());
    }
    return all;
}

// What differs between two readings, one line each.
QString differences(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key(), "<none>") != it.value())
            lines << it.key() + ": \"" + it.value() + "\" -> \"" + after.value(it.key(), "<none>") +
                         "\"";
    // The first loop walks only the old keys, so keys found only in the later reading need this
    // second pass.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            lines << it.key() + ": new \"" + it.value() + "\"";
    return lines.join('\n');
}

// A macro, because QVERIFY2 returns from the function it stands in: here that ends the test
// itself, where a helper function would end only itself. The do/while makes it a single statement,
// and each argument is evaluated once.
#define COMPARE_SHOWN(before, after)                                                               \
    do {                                                                                           \
        const QString changed = differences(before, after);                                        \
        QVERIFY2(changed.isEmpty(), qPrintable(changed));                                          \
    } while (false)

// Ends the whole test program when the menu is missing, so callers use the result without a null
// check.
QMenu *languageMenu(QWidget *window)
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("language_menu"));
    if (!menu)
        qFatal("no language menu in %s", qPrintable(window->objectName()));
    return menu;
}

// Chooses the language's entry, as the operator does, and lets the
// windows hear of the switch.
void chooseFromMenu(QWidget *window, const char *name)
{
    QMenu *menu = languageMenu(window);
    QAction *entry = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QString::fromUtf8(name))
            entry = action;
    // On failure this leaves only the helper. The failure is recorded, but the calling test runs
    // on and its next checks see the old language.
    QVERIFY2(entry, name);
    entry->trigger();
    // Windows that learn of the switch through a posted event have to receive it before the caller
    // reads their texts. Anything that takes longer, such as the records view's refresh, must be
    // waited for separately.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The checked entry of each window's language menu.
QStringList checkedLanguages(const QList<QWidget *> &windows)
{
    // Listed in the order of the windows. A window with no entry checked, or with two, makes the
    // list shorter or longer than the expected one name per window.
    QStringList checked;
    for (QWidget *window : windows)
        for (const QAction *action : languageMenu(window)->actions())
            if (action->isChecked())
                checked << action->text();
    return checked;
}

QString storedLanguage()
{
    // Reads the settings file directly and not through Language, so the test checks what was
    // stored apart from what is in use. A missing key gives an empty string.
    return QSettings(AppSettings::filePath(), QSettings::IniFormat)
        .value("/ui/language")
        .toString();
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir work;

    // remove() merely returns false for a file that does not exist, so this works before the first
    // test as well as after each one.
    static void clearSettings()
    {
        QFile::remove(UpdateSettings::appFilePath());
        QFile::remove(UpdateSettings::workingDirFilePath());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        // Files written under relative paths now land in the temporary directory, which goes away
        // with the test object.
        QVERIFY(QDir::setCurrent(work.path()));
    }
    void init()
    {
        // Runs before each test and before each row of a data-driven one. The emulated Vireo is
        // one shared instance, so without the reset its state would carry over from the test
        // before.
        clearSettings();
        emu::EmulatedVireo::instance().reset();
        QVERIFY(Language::apply("zh"));
    }
    void cleanup()
    {
        // Also runs after a failed test, which may have returned while the windows were in
        // English.
        Language::apply("zh");
        clearSettings();
    }

    // Rests on readings of the same living windows: Chinese, English, Chinese again. The windows
    // stay open throughout, so that the address-based keys of unnamed widgets match from one
    // reading to the next.
    void switchesEveryWindowAndKeepsTheWork()
    {
        ModalCloser closer;
        emu::EmulatedZelko zelkoProgrammer;
        QVERIFY2(zelkoProgrammer.start(), qPrintable(zelkoProgrammer.errorString()));
        // The temporary QSettings is destroyed at the end of this statement, which writes the file
        // before the chooser and the workbenches are made.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelkoProgrammer.portPath());

        // The operator's way: the chooser, the Vireo, back, the Zelko.
        MainWindow chooser;
        clickButton(&chooser, "rbt_vireo");
        clickButton(&chooser, "pbt_saveState");
        Vireo *vireo = chooser.vireoWindow();
        // Stops the test here if the window was not made; the lines below use the pointer
        // unchecked.
        QVERIFY(vireo);
        QVERIFY(vireo->programmerOpen());
        formChild<QCheckBox>(vireo, "burnTimes_checkBox")->setChecked(true);
        formChild<QLineEdit>(vireo, "burnTimes_lineEdit")->setText("1234");
        formChild<QCheckBox>(vireo, "rollingCode_checkBox")->setChecked(true);
        formChild<QLineEdit>(vireo, "rollinginitial_lineEdit")->setText("0A0B0C0D");
        formChild<QLineEdit>(vireo, "stepValue_lineEdit")->setText("01");
        formChild<QLineEdit>(vireo, "inputSnCode_lineEdit")->setText("1122334455667788");
        // Not the first entry, here and in the other model lists: a list that was refilled on a
        // switch and fell back to its first entry would otherwise go unnoticed.
        formChild<QComboBox>(vireo, "mcuType_cBox")->setCurrentIndex(3);
        formChild<QComboBox>(vireo, "mcuBlxType_cBox")->setCurrentIndex(2);
        // A line logged before the switch, in the language it was written in.
        vireo->printPlainTextEdit(QStringLiteral("开始下载..."));
        clickButton(vireo, "pbtDeviceEnum");

        clickButton(&chooser, "rbt_zelko");
        clickButton(&chooser, "pbt_saveState");
        Zelko *zelko = chooser.zelkoWindow();
        QVERIFY(zelko);
        formChild<QComboBox>(zelko, "comboPort")->setCurrentText(zelkoProgrammer.portPath());
        clickButton(zelko, "openOrClosePbt");
        QVERIFY(zelko->portOpen);
        formChild<QCheckBox>(zelko, "burnTimesCheckBox")->setChecked(true);
        formChild<QLineEdit>(zelko, "burnTimesLineEdit")->setText("77");
        formChild<QLineEdit>(zelko, "rollinginitialLineEdit")->setText("01020304");
        formChild<QComboBox>(zelko, "mcuType_cBox")->setCurrentIndex(4);
        formChild<QPlainTextEdit>(zelko, "plainTextEditEeprom")->setPlainText("00 11 22 33");
        formChild<QLineEdit>(zelko, "appPathLineEdit")->setText("/tmp/app.hex");

        const QList<QWidget *> windows{&chooser, vireo, zelko};
        // The baseline for every comparison below, so all input has to be in place before it.
        // Anything typed later would show up as a difference.
        const Shown chinese = collect(windows);
        QCOMPARE(checkedLanguages(windows), QStringList({"中文", "中文", "中文"}));
        QCOMPARE(chinese.texts.value("Zelko/openOrClosePbt.text"), QString("关闭"));
        QCOMPARE(chinese.texts.value("Zelko/serialPortStateLabel.text"), QString("串口已连接"));
        QCOMPARE(chinese.texts.value("Vireo/usbStateLabel.text"), QString("调试器已连接"));

        // Each of the three windows is switched from in turn, first the Zelko, then the Vireo,
        // then the chooser, and the other windows must follow each time.
        chooseFromMenu(zelko, LanguageMenu::EnglishName);
        QCOMPARE(Language::current(), QString("en"));
        QCOMPARE(storedLanguage(), QString("en"));
        QCOMPARE(checkedLanguages(windows), QStringList({"English", "English", "English"}));
        const Shown english = collect(windows);
        // The loop below sees only texts that are there. Equal keys make sure that none was
        // dropped, such as a tooltip lost in the switch, and that no widget was remade under
        // another address.
        QCOMPARE(english.texts.keys(), chinese.texts.keys());
        // Only collected and printed at this point. A failure here would return at once and leave
        // the state, data and switch-back checks unrun, so the verdict comes at the end of the
        // test.
        QStringList stillChinese;
        for (auto it = english.texts.begin(); it != english.texts.end(); ++it)
            if (hasCjk(it.value()) && !sameInBothLanguages(it.value()))
                stillChinese << it.key() + " = " + it.value();
        for (const QString &line : qAsConst(stillChinese))
            qWarning().noquote() << "Chinese in English:" << line;
        // The state the texts tell, in English.
        QCOMPARE(english.texts.value("Zelko/openOrClosePbt.text"), QString("Close"));
        QCOMPARE(english.texts.value("Zelko/serialPortStateLabel.text"),
                 QString("Serial port connected"));
        QCOMPARE(english.texts.value("Vireo/usbStateLabel.text"), QString("Programmer connected"));
        // Compared as an exact string, double semicolon included. The colour tells the state, so
        // it must not change with the language.
        QCOMPARE(formChild<QLabel>(vireo, "usbStateLabel")->styleSheet(),
                 QString("background-color: green;;border-radius:10px;"));
        QCOMPARE(formChild<QLabel>(zelko, "serialPortStateLabel")->styleSheet(),
                 QString("background-color: green;;border-radius:10px;"));
        // The work typed in, the models chosen and the log: untouched.
        COMPARE_SHOWN(chinese.data, english.data);

        chooseFromMenu(vireo, LanguageMenu::ChineseName);
        QCOMPARE(Language::current(), QString("zh"));
        QCOMPARE(storedLanguage(), QString("zh"));
        QCOMPARE(checkedLanguages(windows), QStringList({"中文", "中文", "中文"}));
        const Shown back = collect(windows);
        COMPARE_SHOWN(chinese.texts, back.texts);
        COMPARE_SHOWN(chinese.data, back.data);

        // The chooser's menu bar carries the same switch.
        chooseFromMenu(&chooser, LanguageMenu::EnglishName);
        QCOMPARE(chooser.findChild<QAbstractButton *>("pbt_saveState")->text(), QString("OK"));
        QCOMPARE(vireo->windowTitle(), QString("Vireo programming software"));
        chooseFromMenu(&chooser, LanguageMenu::ChineseName);
        COMPARE_SHOWN(chinese.texts, collect(windows).texts);

        // A programmer pulled: the label says so in the language it switches to.
        vireo->deviceWatcher()->inject(false,
                                       deviceInterfaceName(0x0483, 0x5750, QStringLiteral("0001")));
        // The programmer went away while the window was in Chinese. The English label must
        // therefore come from the present state, not from the text for the connected state read
        // earlier.
        chooseFromMenu(vireo, LanguageMenu::EnglishName);
        QCOMPARE(formChild<QLabel>(vireo, "usbStateLabel")->text(),
                 QString("Programmer disconnected"));
        QCOMPARE(formChild<QLabel>(vireo, "usbStateLabel")->styleSheet(),
                 QString("background-color: white;;border-radius:10px;"));
        chooseFromMenu(vireo, LanguageMenu::ChineseName);
        QCOMPARE(formChild<QLabel>(vireo, "usbStateLabel")->text(), QString("调试器已断开"));
        // Covers the whole walk, since the closer was made before the first window: nothing may
        // have been recorded by it, during the switches or otherwise.
        QCOMPARE(closer.seen, QStringList());
        // Last, so that everything above is checked whatever text is missing.
        QVERIFY2(stillChinese.isEmpty(), "texts still in Chinese in English, listed above");
    }

    // The records view follows: its fixed texts and the words of its
    // figures (the kinds of its rows) come again in the language shown.
    void recordsViewFollows()
    {
        Vireo vireo;
        RecordsView *view = RecordsView::showFor(&vireo);
        QVERIFY(view);
        QSignalSpy refreshed(view, &RecordsView::refreshed);
        // The view is read only after it has reported a refresh. wait() runs the event loop and
        // gives up after 10 seconds.
        if (refreshed.isEmpty())
            QVERIFY(refreshed.wait(10000));
        const Shown chinese = collect(view);
        QCOMPARE(chinese.texts.value("RecordsView/RecordsView.windowTitle"), QString("生产记录"));
        refreshed.clear();
        chooseFromMenu(&vireo, LanguageMenu::EnglishName);
        // wait() returns true only for a signal emitted while it runs, so the refresh has to
        // finish after chooseFromMenu() has returned.
        QVERIFY(refreshed.wait(10000));
        const Shown english = collect(view);
        QStringList stillChinese;
        // No exception for the language menu's names here, as only the records view is read and
        // not the Vireo window that carries the menu.
        for (auto it = english.texts.begin(); it != english.texts.end(); ++it)
            if (hasCjk(it.value()))
                stillChinese << it.key() + " = " + it.value();
        QVERIFY2(stillChinese.isEmpty(), qPrintable(stillChinese.join('\n')));
        QCOMPARE(english.texts.value("RecordsView/RecordsView.windowTitle"),
                 QString("Production records"));
        refreshed.clear();
        chooseFromMenu(&vireo, LanguageMenu::ChineseName);
        QVERIFY(refreshed.wait(10000));
        COMPARE_SHOWN(chinese.texts, collect(view).texts);
    }

    // The installer's download window follows too (its prompt is a text of
    // the form, put back in the language shown).
    void downloadWindowFollows()
    {
        // The download window is made without a parent and is switched from the Vireo's menu, so
        // it has to follow although it does not belong to that window.
        Vireo vireo;
        ClientUpdata download;
        download.show();
        const Shown chinese = collect(&download);
        // The prompt is the content of a line edit, so collect() files it under data. Here data
        // does change with the language, and it is compared only between the two Chinese readings.
        QCOMPARE(chinese.data.value("DownloadForm/editUrl.text"), QString("选择文件保存路径:"));
        chooseFromMenu(&vireo, LanguageMenu::EnglishName);
        const Shown english = collect(&download);
        QCOMPARE(english.data.value("DownloadForm/editUrl.text"),
                 QString("Choose where to save the file:"));
        QCOMPARE(english.texts.value("DownloadForm/btnDownload.text"), QString("Download"));
        QCOMPARE(english.texts.value("DownloadForm/DownloadForm.windowTitle"),
                 QString("Software update download"));
        chooseFromMenu(&vireo, LanguageMenu::ChineseName);
        COMPARE_SHOWN(chinese.texts, collect(&download).texts);
        COMPARE_SHOWN(chinese.data, collect(&download).data);
    }

    void chosenFromSettingElseLocale_data()
    {
        // The values of each row are streamed in the order of these columns. An empty one means
        // that the setting is not written or the variable is unset.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("language"); // LANGUAGE
        QTest::addColumn<QString>("all");      // LC_ALL
        QTest::addColumn<QString>("lang");     // LANG
        QTest::addColumn<QString>("chosen");
        const struct
        {
            const char *name, *setting, *language, *all, *lang, *chosen;
        } rows[] = {
            {"setting en over a Chinese locale", "en", "", "", "zh_CN.UTF-8", "en"},
            {"setting zh over an English locale", "zh", "", "", "en_US.UTF-8", "zh"},
            {"no setting, English locale", "", "", "", "en_GB.UTF-8", "en"},
            {"no setting, Chinese locale", "", "", "", "zh_CN.UTF-8", "zh"},
            {"an unknown setting falls back", "fr", "", "", "en_US.UTF-8", "en"},
            {"LANGUAGE's first entry first", "", "en_US:zh_CN", "", "zh_CN.UTF-8", "en"},
            {"LC_ALL over LANG", "", "", "zh_CN.UTF-8", "en_US.UTF-8", "zh"},
            {"C leaves the texts as written", "", "", "", "C.UTF-8", "zh"},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString(row.setting) << QString(row.language)
                                    << QString(row.all) << QString(row.lang) << QString(row.chosen);
    }
    void chosenFromSettingElseLocale()
    {
        QFETCH(QString, setting);
        QFETCH(QString, language);
        QFETCH(QString, all);
        QFETCH(QString, lang);
        QFETCH(QString, chosen);
        // The order must match that of the values below, as both lists are walked with one index.
        const char *const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing. The restoring loop uses that difference to put back exactly what was there.
        QByteArray saved[4];
        for (int i = 0; i < 4; ++i)
            saved[i] = qgetenv(names[i]);
        // LC_MESSAGES has no column and is unset for every row, so a value from the surrounding
        // environment cannot decide the result. For "LC_ALL over LANG" only LC_ALL=zh_CN.UTF-8 and
        // LANG=en_US.UTF-8 are set, and "zh" is expected.
        const QString values[] = {language, all, QString(), lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i].toUtf8());
        }
        if (!setting.isEmpty())
            QSettings(AppSettings::filePath(), QSettings::IniFormat)
                .setValue("/ui/language", setting);
        // Kept in a variable so that the environment is restored before the comparison. QCOMPARE
        // returns on a mismatch and would otherwise leave this row's variables set for the next
        // ones.
        const QString result = Language::chosen();
        for (int i = 0; i < 4; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        QCOMPARE(result, chosen);
    }
};

// Creates the application object that the widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
