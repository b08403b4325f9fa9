// The window's side of its touch page: the page it shows when touch mode
// has been entered or left, and the touch panel's saving asked for.
#include "burnpage.h"
#include "touchlib.h"
#include "touchpage.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "widgets/workbenchupdates.h"

using TouchRules::Action;

void Vireo::setUpTouchPage(const VireoPageContext &context)
{
    TouchPage *page = ui->touchPage;
    page->setUp(context);
    connect(this, &Vireo::writeParamToCfgsignal, page->panel(), &TouchLib::writeParamToCfgSlot);
    connect(page, &TouchPage::entered, this, [this] { showPage(Page::Touch); });
    connect(page, &TouchPage::left, this, [this](Action action) {
        switch (action) {
        case Action::ShowBurnPage:
            session->resumeWorker();
            showPage(Page::Burn);
            break;
        case Action::ShowIapPage:
            showPage(Page::Iap);
            break;
        case Action::PopSettingsMenu:
            updates()->popUpMenu();
            break;
        case Action::ShowDebugPage:
            session->pauseWorker();
            showPage(Page::Debug);
            break;
        default:
            break;
        }
    });
}

TouchPage *Vireo::touchPage() const
{
    return ui->touchPage;
}

TouchLib *Vireo::touchLib() const
{
    return ui->touchPage->panel();
}

bool Vireo::touchModeActive() const
{
    return ui->touchPage->modeActive();
}

void Vireo::setTouchStartWait(int ms)
{
    ui->touchPage->setStartWait(ms);
}

bool Vireo::waitingForTouchStart() const
{
    return ui->touchPage->waitingForStart();
}

// A download by itself: nothing brings the panel back afterwards.
void Vireo::fdownloadTouch()
{
    session->start(ui->page->job(Station::Operation::TouchDownload));
}
