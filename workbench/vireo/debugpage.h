// The debug assistant page: the receive view fed by the session's debug
// reader, its display modes, the byte counter and the page's buttons. The
// text rules live in debugtext, the batching view in debugview. The page's
// widgets come from the window's form (the page is promoted there).
#pragma once

#include <QWidget>
#include <functional>

class DebugView;

namespace Station {
class VireoSession;
}

namespace Ui {
class Vireo;
}

class DebugPage : public QWidget
{
    Q_OBJECT
public:
    explicit DebugPage(QWidget *parent = nullptr);

    // Chooses the file a save appends to; empty when cancelled.
    using FileChooser = std::function<QString(const QString &filter)>;
    // Wires the form's widgets of this page to the session.
    void setUp(Ui::Vireo &form, Station::VireoSession &session, FileChooser chooseFile);

    // Debug bytes received since the last counter reset.
    quint32 receivedCount() const { return received; }

public slots:
    void printfDebugAssistant(const QByteArray &data, unsigned int count);

signals:
    // A notice for the window's box.
    void notice(const QString &text);

private:
    void save();
    void clearCounter();

    Ui::Vireo *ui = nullptr;
    DebugView *view = nullptr;
    FileChooser chooser;
    quint32 received = 0;
};
