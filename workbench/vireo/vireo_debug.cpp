// The window's side of the debug page: the page is the form's, wired to
// the session and the window's file dialog and notice box.
#include "debugpage.h"
#include "ui_vireo.h"
#include "vireo.h"

void Vireo::setUpDebugPage()
{
    ui->page_4->setUp(*ui, *session,
                      [this](const QString &filter) { return chooseFile(QString(), filter); });
    connect(ui->page_4, &DebugPage::notice, this,
            QOverload<const QString &>::of(&Vireo::printMessage));
}

DebugPage *Vireo::debugPage() const
{
    return ui->page_4;
}
