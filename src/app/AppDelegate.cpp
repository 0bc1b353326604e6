#include "app/AppDelegate.h"

namespace {
QPointer<AppDelegate> s_shared;
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    s_shared = this;
}

AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}
