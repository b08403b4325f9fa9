#include "resultindicator.h"

#include "platform/appsettings.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QToolButton>

namespace {

const char *const ShownKey = "/workbench/resultShown";

const int WordPoints = 28;      // a chip's word, read from a step away
const int OtherWordPoints = 20; // the other operations' smaller word
const int DetailPoints = 12;
const int DetailLines = 3; // of the failure text; the whole text is its tool tip
const int Padding = 6;

QFont sized(QFont font, int points)
{
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Background and text: white on green or red, dark on gray; the word says
// the same as the colour.
QString styleOf(ResultIndicator::State state)
{
    const char *background = "transparent";
    const char *text = "#202020";
    switch (state) {
    case ResultIndicator::State::Good:
        background = "#1b7a36";
        text = "#ffffff";
        break;
    case ResultIndicator::State::Bad:
    case ResultIndicator::State::Failed:
        background = "#b3141c";
        text = "#ffffff";
        break;
    case ResultIndicator::State::Done:
        background = "#dcdcdc";
        break;
    case ResultIndicator::State::Idle:
        break;
    }
    return QStringLiteral("QFrame#resultPanel { background-color: %1; border-radius: 6px; }"
                          "QFrame#resultPanel QLabel { color: %2; background: transparent; }")
        .arg(QLatin1String(background), QLatin1String(text));
}

} // namespace

ResultIndicator::ResultIndicator(QMainWindow *window)
    : QStatusBar(window), window(window), panel(new QFrame(this)), word(new QLabel(panel)),
      detail(new QLabel(panel)), programmer(new QLabel(this)), toggle(new QToolButton(this))
{
    setObjectName(QStringLiteral("resultStatusBar"));
    setSizeGripEnabled(false);
    panel->setObjectName(QStringLiteral("resultPanel"));
    word->setObjectName(QStringLiteral("resultWord"));
    detail->setObjectName(QStringLiteral("resultDetail"));
    programmer->setObjectName(QStringLiteral("programmerLabel"));
    toggle->setObjectName(QStringLiteral("resultToggle"));

    // Fixed sizes: a longer text or another word never moves anything.
    const QFontMetrics wordMetrics(sized(font(), WordPoints));
    word->setAlignment(Qt::AlignCenter);
    detail->setFont(sized(font(), DetailPoints));
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int detailHeight = DetailLines * QFontMetrics(detail->font()).lineSpacing();
    panel->setFixedHeight(qMax(wordMetrics.height(), detailHeight) + 2 * Padding);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(Padding, Padding, Padding, Padding);
    layout->addWidget(word);
    layout->addWidget(detail, 1);

    toggle->setCheckable(true);
    addPermanentWidget(programmer);
    addPermanentWidget(toggle);
    retranslate();

    window->setStatusBar(this);
    const bool shown = QSettings(AppSettings::filePath(), QSettings::IniFormat)
                           .value(QLatin1String(ShownKey), 1)
                           .toInt() != 0;
    if (shown)
        addWidget(panel, 1);
    else
        panel->hide();
    toggle->setChecked(shown);
    window->resize(window->width(), window->height() + sizeHint().height());
    connect(toggle, &QToolButton::toggled, this, &ResultIndicator::setResultShown);
}

void ResultIndicator::retranslate()
{
    toggle->setText(tr("结果"));
    toggle->setToolTip(tr("显示或隐藏结果指示"));
    const QFontMetrics metrics(sized(font(), WordPoints));
    int width = 0;
    for (const QString &text : {tr("良品"), tr("不良"), tr("完成"), tr("失败")})
        width = qMax(width, metrics.horizontalAdvance(text));
    word->setFixedWidth(width + 4 * Padding);
    setState(current, detail->text());
}

void ResultIndicator::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QStatusBar::changeEvent(event);
}

void ResultIndicator::showEnd(bool chip, bool ok, const QString &failure)
{
    if (ok)
        setState(chip ? State::Good : State::Done);
    else
        setState(chip ? State::Bad : State::Failed, failure);
}

void ResultIndicator::setState(State state, const QString &text)
{
    current = state;
    switch (state) {
    case State::Idle:
        word->clear();
        break;
    case State::Good:
        word->setText(tr("良品"));
        break;
    case State::Bad:
        word->setText(tr("不良"));
        break;
    case State::Done:
        word->setText(tr("完成"));
        break;
    case State::Failed:
        word->setText(tr("失败"));
        break;
    }
    const bool chip = state == State::Good || state == State::Bad;
    word->setFont(sized(font(), chip || state == State::Idle ? WordPoints : OtherWordPoints));
    detail->setText(text);
    detail->setToolTip(text);
    panel->setStyleSheet(styleOf(state));
}

void ResultIndicator::setProgrammer(const QString &text)
{
    programmer->setText(text);
}

QString ResultIndicator::orUnknown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("—") : value;
}

bool ResultIndicator::resultShown() const
{
    return !panel->isHidden();
}

void ResultIndicator::setResultShown(bool shown)
{
    if (shown == resultShown())
        return;
    const int windowBefore = window->height();
    const int stripBefore = sizeHint().height();
    // Out of the bar rather than hidden in it: only then does the bar give
    // up its height.
    if (shown) {
        insertWidget(0, panel, 1);
        panel->show();
    } else {
        removeWidget(panel);
    }
    toggle->setChecked(shown);
    QSettings(AppSettings::filePath(), QSettings::IniFormat)
        .setValue(QLatin1String(ShownKey), shown ? 1 : 0);
    keepFormSize(windowBefore, stripBefore);
}

// The window gives or takes the strip's height, so the form above keeps
// its size; a maximised window keeps its own. The window's height is taken
// before the change: the new strip may already have stretched it to its
// minimum.
void ResultIndicator::keepFormSize(int windowBefore, int stripBefore)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    window->resize(window->width(), windowBefore + sizeHint().height() - stripBefore);
}
