/*
 * Keeps the list of classes a message goes to and the tag view that shows them in step. The list
 * is filled by makeTags, replaced by picked and read back from the tags by tagRemoved; the last
 * two then ask the screen to lay itself out again. Before a send the screen asks refusal for a
 * reason to stop, and afterwards calls markSent.
 */
#include "ui/ClassComposer.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/THCTagView.h"

#include <algorithm>

namespace {

constexpr int kTagsLeft = 64;
constexpr int kTagsTop = 47;
constexpr int kTagsMinHeight = 44;

} // namespace

ClassComposer::ClassComposer(std::function<void()> relayout)
    : m_relayout(std::move(relayout))
{
}

void ClassComposer::makeTags(QWidget *area, int width, THCTagViewDelegate *delegate,
                             const std::optional<ClassModel> &given, qint64 savedIndex)
{
    m_tags = new THCTagView(area);
    // Taking 74 off the width leaves 10 free on the right: in an area 320 wide the tags run from
    // 64 to 310.
    m_tags->setGeometry(kTagsLeft, kTagsTop, width - 74, kTagsMinHeight);
    m_tags->setDelegate(delegate);
    if (given) {
        m_classes = {*given};
    } else {
        // A missing cache counts as an empty list, so any savedIndex is then out of range and no
        // class is preselected.
        const auto saved = ClassModel::restoreClass().value_or(QList<ClassModel>());
        if (savedIndex >= 0 && savedIndex < saved.size())
            m_classes = {saved.at(savedIndex)};
    }
    m_tags->setTagArray(m_classes);
}

int ClassComposer::placeTags(int width)
{
    if (!m_tags)
        return 0;
    // The view never gets lower than 44, but the answer is the unclamped height: for an estimate
    // of 30 the tags are 44 high and 30 is returned. Before makeTags the answer is 0.
    const int height = int(m_tags->estimatedHeight());
    m_tags->setGeometry(kTagsLeft, kTagsTop, width - 74, std::max(height, kTagsMinHeight));
    return height;
}

void ClassComposer::choose(platform::ViewController *screen, LQSelectClassViewControllerDelegate *delegate)
{
    LQSelectClassViewController::pushOver(screen, delegate, m_classes);
}

void ClassComposer::picked(const QList<ClassModel> &classes)
{
    m_classes = classes;
    // The tags come before the relayout, because the new height is worked out from them.
    if (m_tags)
        m_tags->setTagArray(m_classes);
    if (m_relayout)
        m_relayout();
}

void ClassComposer::tagRemoved()
{
    // Here the tag view is ahead of the list, so the copy runs the other way than in picked.
    if (m_tags)
        m_classes = m_tags->tagArray();
    if (m_relayout)
        m_relayout();
}

QString ClassComposer::refusal(bool hasContent, const QString &noContent) const
{
    if (m_classes.isEmpty())
        return kNoClass;
    if (!hasContent)
        return noContent;
    return {};
}

void ClassComposer::markSent(platform::ViewController *screen)
{
    m_sent = true;
    if (auto *item = screen->navigationItem()->rightBarButtonItem())
        item->setEnabled(false);
}
