/*
 * Switches an empty view between its loading look and its settled look, and spins the loading
 * picture with a timer. The timer is a named child of the view, so repeated calls reuse it and it
 * goes away with the view.
 */
#include "ui/EmptyListState.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/LQEmptyPromptView.h"

#include <QTimer>
#include <QTransform>

namespace EmptyListState {

void show(LQEmptyPromptView *view, bool loading, const QString &emptyText)
{
    if (!view)
        return;
    auto *turning = view->findChild<QTimer *>(QStringLiteral("turning"), Qt::FindDirectChildrenOnly);
    if (!turning) {
        turning = new QTimer(view);
        turning->setObjectName(QStringLiteral("turning"));
        // A quarter turn every quarter second, as long as the page is loading.
        turning->setInterval(250);
        QObject::connect(turning, &QTimer::timeout, view, [view] {
            auto *image = view->emptyPromptBackgroundImageView();
            image->setImage(image->image().transformed(QTransform().rotate(90)));
        });
    }
    // Setting the picture again also discards the turns made so far, because the timer rotates the
    // shown image and not the prompt image.
    view->setPromptImage(platform::imageNamed(loading ? QStringLiteral("loading_icon")
                                                      : QStringLiteral("empty_list_common_icon")));
    view->setPromptContent(loading ? kLoadingText : emptyText);
    if (loading)
        turning->start();
    else
        turning->stop();
}

void showFailure(LQEmptyPromptView *view, const QString &message)
{
    show(view, false, message);
}

} // namespace EmptyListState
