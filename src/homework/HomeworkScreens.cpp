/*
 * Initialises the homework resources, then registers two screens with ScreenRegistry under string
 * names. Each factory ignores its parameter map and returns a newly allocated controller.
 */
#include "homework/HomeworkScreens.h"

#include "homework/LQGradeTaskViewController.h"
#include "homework/LQSendTaskViewController.h"
#include "ui/ScreenRegistry.h"

#include <QtGlobal>

void registerHomeworkScreens()
{
    // A linker may drop resources that sit in a static library unless this macro refers to them.
    Q_INIT_RESOURCE(homework);
    ScreenRegistry::registerScreen(QStringLiteral("LQGradeTaskViewController"),
                                   [](const QVariantMap &) -> platform::ViewController * {
                                       return new LQGradeTaskViewController;
                                   });
    ScreenRegistry::registerScreen(QStringLiteral("LQSendTaskViewController"),
                                   [](const QVariantMap &) -> platform::ViewController * {
                                       return new LQSendTaskViewController;
                                   });
}
