// The model boxes of both windows' forms against the model catalogue: a
// form edited alone, or a catalogue box reordered alone, fails here.
#include "production/models.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>

using Production::ModelBox;

namespace {

struct FormBox
{
    QString name;
    QStringList items;
};

// Every combo box of a .ui form with the texts of its items, in order.
QVector<FormBox> comboBoxes(const QString &form)
{
    QFile file(QStringLiteral(KELVO_WORKBENCH_DIR "/") + form);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << form << file.errorString();
        return {};
    }
    QXmlStreamReader xml(&file);
    QVector<FormBox> boxes;
    // Serves as a path from the root down to the current element, which tells an item's own text
    // from other strings inside the same box.
    QStringList open; // the enclosing elements, a property with its name
    int boxDepth = -1;
    const QStringList itemText = {QStringLiteral("item"), QStringLiteral("property:text")};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString element = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (element == QLatin1String("widget") &&
                attributes.value(QLatin1String("class")) == QLatin1String("QComboBox")) {
                boxes.append({attributes.value(QLatin1String("name")).toString(), {}});
                // Taken before the push below, so it is the index the box's own entry gets in
                // open. For a box at index 3, its item is at 4 and the item's text property at 5,
                // so a matching string is met when open.size() is 6.
                boxDepth = open.size();
            }
            if (element == QLatin1String("string") && boxDepth >= 0 &&
                open.size() == boxDepth + 3 && open.mid(boxDepth + 1) == itemText) {
                // readElementText() consumes the closing tag too, so this element must skip the
                // push: the end branch would never pop it, and the depths after it would be off by
                // one.
                boxes.last().items << xml.readElementText();
                continue;
            }
            open << (element == QLatin1String("property")
                         ? QStringLiteral("property:") +
                               attributes.value(QLatin1String("name")).toString()
                         : element);
        } else if (xml.isEndElement()) {
            open.removeLast();
            if (open.size() == boxDepth)
                boxDepth = -1;
        }
    }
    // A parse error also ends the loop, and the boxes read up to then are still returned.
    if (xml.hasError())
        qWarning() << form << xml.errorString();
    return boxes;
}

struct KnownBox
{
    const char *form;
    const char *box;
    ModelBox models;
};

// The IAP page's two boxes share one order.
const KnownBox ModelBoxes[] = {
    {"vireo/vireo.ui", "mcuType_cBox", ModelBox::VireoBurn},
    {"vireo/vireo.ui", "mcuIapType_cBox", ModelBox::VireoIap},
    {"vireo/vireo.ui", "mcuMergeType_cBox", ModelBox::VireoIap},
    {"vireo/vireo.ui", "mcuBlxType_cBox", ModelBox::VireoBlx},
    {"zelko/zelko.ui", "mcuType_cBox", ModelBox::Zelko},
};

} // namespace

// Checks both ways: box() compares each listed box with the catalogue, item by item and in order,
// and everyModelBoxIsCompared() searches the forms for boxes that list models but are absent from
// the table, or the reverse.
class TestModelForms : public QObject
{
    Q_OBJECT
private slots:
    void box_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("models");
        for (const KnownBox &known : ModelBoxes)
            QTest::addRow("%s %s", known.form, known.box)
                << QString(known.form) << QString(known.box) << int(known.models);
    }
    void box()
    {
        QFETCH(QString, form);
        QFETCH(QString, box);
        QFETCH(int, models);
        const QVector<FormBox> boxes = comboBoxes(form);
        const auto found = std::find_if(boxes.cbegin(), boxes.cend(),
                                        [&](const FormBox &b) { return b.name == box; });
        // Also fails when the form could not be read, since comboBoxes() then returns an empty
        // list; past this line found can be dereferenced.
        QVERIFY2(found != boxes.cend(), qPrintable(box));
        QCOMPARE(found->items, Production::boxNames(ModelBox(models)));
    }

    // A model box added to a form is compared too, once it is named above.
    void everyModelBoxIsCompared()
    {
        for (const QString form : {"vireo/vireo.ui", "zelko/zelko.ui"}) {
            const QVector<FormBox> boxes = comboBoxes(form);
            // Without this an unreadable form would give no boxes, and the loop below would pass
            // having checked nothing.
            QVERIFY2(boxes.size() > 1, qPrintable(form));
            for (const FormBox &b : boxes) {
                const bool listsModels =
                    std::any_of(b.items.cbegin(), b.items.cend(), [](const QString &item) {
                        return Production::modelNamed(item) != nullptr;
                    });
                // The form has to match as well as the name, because mcuType_cBox occurs in both.
                const bool known = std::any_of(
                    std::begin(ModelBoxes), std::end(ModelBoxes),
                    [&](const KnownBox &k) { return form == k.form && b.name == k.box; });
                QVERIFY2(listsModels == known, qPrintable(form + ' ' + b.name));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestModelForms)
#include "tst_modelforms.moc"
