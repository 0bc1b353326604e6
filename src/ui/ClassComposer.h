#pragma once

#include "service/ClassModel.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class LQSelectClassViewControllerDelegate;
class THCTagView;
class THCTagViewDelegate;

namespace platform {
class ViewController;
} // namespace platform

// What the composers that publish to chosen classes share: the classes,
// kept in step with the tags that show them, and the checks before a send.
// The screen stays the picker's and the tags' delegate and hands their
// answers on here.
class ClassComposer final
{
public:
    static inline const QString kNoClass = QStringLiteral("请至少选择一个班级");

    // `relayout` runs whenever the tags changed, and with them their height.
    explicit ClassComposer(std::function<void()> relayout);

    // The tags at (64, 47) of `area`, starting with the given class, else
    // with the saved class at `savedIndex` (none when there is no such one).
    void makeTags(QWidget *area, int width, THCTagViewDelegate *delegate, const std::optional<ClassModel> &given,
                  qint64 savedIndex);
    [[nodiscard]] THCTagView *tags() const { return m_tags; }
    // Sizes the tags to their rows; answers the height their rows need.
    int placeTags(int width);

    [[nodiscard]] const QList<ClassModel> &classes() const { return m_classes; }
    // The picker over `screen`, with the classes chosen so far ticked.
    void choose(platform::ViewController *screen, LQSelectClassViewControllerDelegate *delegate);
    // The picker's answer.
    void picked(const QList<ClassModel> &classes);
    // After the teacher removed a tag.
    void tagRemoved();

    // Why a send may not go on, in the order the teacher is told (no class,
    // then nothing to send); empty when it may.
    [[nodiscard]] QString refusal(bool hasContent, const QString &noContent) const;
    // A composer publishes once: a send that passed its checks greys the
    // screen's right item, and any later tap finds the composer sent.
    [[nodiscard]] bool isSent() const { return m_sent; }
    void markSent(platform::ViewController *screen);

private:
    std::function<void()> m_relayout;
    QPointer<THCTagView> m_tags;
    QList<ClassModel> m_classes;
    bool m_sent = false;
};
