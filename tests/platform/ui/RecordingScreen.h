/*
 * Turns a view controller's life-cycle callbacks into lines of text, so that a test can check the
 * order of events, also between several screens that write into one journal. The two orientation
 * answers are public fields, read afresh on each query, so a test can change them at any point.
 */
#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

// A screen that writes every life-cycle call into a shared journal as
// "<name>.<event>".
class RecordingScreen : public platform::ViewController
{
public:
    RecordingScreen(const QString &name, QStringList *journal)
        : m_name(name)
        , m_journal(journal)
    {
        setTitle(name);
    }

    int supportedOrientations = platform::InterfaceOrientationMask::Portrait;
    bool autorotates = false;

    [[nodiscard]] bool shouldAutorotate() const override { return autorotates; }
    [[nodiscard]] int supportedInterfaceOrientations() const override { return supportedOrientations; }

protected:
    void viewDidLoad() override { log(QStringLiteral("load")); }
    void viewWillAppear(bool) override { log(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { log(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) override { log(QStringLiteral("willDisappear")); }
    void viewDidDisappear(bool) override { log(QStringLiteral("didDisappear")); }

private:
    void log(const QString &event) { m_journal->append(m_name + QLatin1Char('.') + event); }

    QString m_name;
    // Borrowed, not owned: it must be non-null and outlive the screen's last event.
    QStringList *m_journal;
};
