#pragma once

#include <QString>

class LQEmptyPromptView;

// A list's empty view while its first page is on its way and after: the
// turning "loading_icon" and "正在加载...", else "empty_list_common_icon" and
// the list's own empty text.
namespace EmptyListState {

inline const QString kLoadingText = QStringLiteral("正在加载...");

void show(LQEmptyPromptView *view, bool loading, const QString &emptyText);
// A list that did not come: the reason in place of the empty text, which is
// for an answer without rows.
void showFailure(LQEmptyPromptView *view, const QString &message);

} // namespace EmptyListState
